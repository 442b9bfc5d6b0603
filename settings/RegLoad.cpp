#include "settings/RegLoad.h"

#include <cmath>
#include <string>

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

void ApplySettings(const SetupValues& values, std::string_view separator, ShapeSettingsRecord& s) {
    auto integer = [&](SetupKey key, std::int32_t& field) {
        std::int32_t v;
        if (values.found[key] && ParseInteger(values.text[key], v)) field = v;
    };
    auto flag = [&](SetupKey key, bool& field) {
        bool v;
        if (values.found[key] && ParseFlag(values.text[key], v)) field = v;
    };

    // The file holds tenths of a turn: TotalCoils=45 is 4.5 turns.
    double tenths;
    if (values.found[kTotalCoils] && ParseDecimal(values.text[kTotalCoils], separator, tenths)) {
        const float coils = static_cast<float>(tenths / 10.0);
        // A value that overflows the float counts as unreadable.
        if (std::isfinite(coils)) s.TotalCoils = coils;
    }
    integer(kWidthTop, s.WidthTop);
    integer(kWidthBtm, s.WidthBtm);
    integer(kZPosTop, s.ZPosTop);
    integer(kZPosBtm, s.ZPosBtm);
    integer(kDemtTop, s.DemtTop);
    integer(kDemtBtm, s.DemtBtm);
    integer(kClockwize, s.Clockwize);
    integer(kCoilAR, s.CoilAR);
    integer(kShapeNum, s.ShapeNum);
    flag(kShapeRotated, s.ShapeRotated);
    flag(kShapeCrystallized, s.ShapeCrystallized);
    flag(kShapeArranged, s.ShapeArranged);
    flag(kIsCylinder, s.isCylinder);
}

}  // namespace spyr
