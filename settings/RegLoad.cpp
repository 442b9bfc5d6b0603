#include "settings/RegLoad.h"

#include <cmath>
#include <string>
#include <utility>

#include "settings/DecimalSeparator.h"
#include "settings/IniText.h"
#include "settings/SettingsFile.h"
#include "settings/ValueForms.h"

namespace spyr {

LoadStatus RegLoad(const char* path) {
    ShapeSettingsRecord& s = ShapeSettings;
    SetDefaultSettings(s);
    FileBytes bytes;
    const FileStatus status = ReadSettingsFile(path, bytes);
    if (status == FileStatus::Unreadable) return LoadStatus::Unreadable;
    if (status == FileStatus::Read) ApplySettingsFile(bytes.view(), LocaleDecimalSeparator(), s);
    return LoadStatus::Loaded;
}

void ApplySettingsFile(std::string_view bytes, std::string_view separator, ShapeSettingsRecord& s) {
    std::string transcoded;  // only UTF-16 files need it
    SetupValues values;
    ReadSetupValues(DecodeIniText(bytes, transcoded), values);
    ApplySettings(values, separator, s);
}

bool ReadTotalCoilsTenths(const SetupValues& values, std::string_view separator, double& tenths) {
    // The file holds tenths of a turn: TotalCoils=45 is 4.5 turns.
    double v;
    if (!values.found[kTotalCoils] || !ParseDecimal(values.text[kTotalCoils], separator, v)) return false;
    if (!std::isfinite(static_cast<float>(v / 10.0))) return false;
    tenths = v;
    return true;
}

void ApplySettings(const SetupValues& values, std::string_view separator, ShapeSettingsRecord& s) {
    using Record = ShapeSettingsRecord;
    static constexpr std::pair<SetupKey, std::int32_t Record::*> kIntegers[] = {
        {kWidthTop, &Record::WidthTop},   {kWidthBtm, &Record::WidthBtm},   {kZPosTop, &Record::ZPosTop},
        {kZPosBtm, &Record::ZPosBtm},     {kDemtTop, &Record::DemtTop},     {kDemtBtm, &Record::DemtBtm},
        {kClockwize, &Record::Clockwize}, {kCoilAR, &Record::CoilAR},       {kShapeNum, &Record::ShapeNum}};
    static constexpr std::pair<SetupKey, bool Record::*> kFlags[] = {
        {kShapeRotated, &Record::ShapeRotated}, {kShapeCrystallized, &Record::ShapeCrystallized},
        {kShapeArranged, &Record::ShapeArranged}, {kIsCylinder, &Record::isCylinder}};

    double tenths;
    if (ReadTotalCoilsTenths(values, separator, tenths)) s.TotalCoils = static_cast<float>(tenths / 10.0);
    for (const auto& [key, field] : kIntegers) {
        std::int32_t v;
        if (values.found[key] && ParseInteger(values.text[key], v)) s.*field = v;
    }
    for (const auto& [key, field] : kFlags) {
        bool v;
        if (values.found[key] && ParseFlag(values.text[key], v)) s.*field = v;
    }
}

}  // namespace spyr
