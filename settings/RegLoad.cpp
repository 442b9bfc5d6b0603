#include "settings/RegLoad.h"

#include <string>

#include "settings/DecimalSeparator.h"
#include "settings/IniText.h"
#include "settings/SettingsFile.h"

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
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const SetupKey key = static_cast<SetupKey>(k);
        double v;
        if (values.found[k] && ReadKeyValue(key, values.text[k], separator, v)) StoreKeyValue(key, v, s);
    }
}

}  // namespace spyr
