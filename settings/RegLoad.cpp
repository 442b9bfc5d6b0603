/*
 * Fills the shared ShapeSettings record with defaults and then with what the settings file gives.
 * The bytes read are decoded to UTF-8 text, the text is reduced to one value text per key, and
 * ApplySettings parses and stores those key by key.
 */
#include "settings/RegLoad.h"

#include "platform/Buffer.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniText.h"
#include "settings/SettingsFile.h"

#ifndef SPYR_FREESTANDING
#include <new>
#endif

namespace spyr {

LoadStatus RegLoad(const platform::PathUnit* path) {
    ShapeSettingsRecord& s = ShapeSettings;
    SetDefaultSettings(s);
    FileBytes bytes;
    const FileStatus status = ReadSettingsFile(path, bytes);
    if (status == FileStatus::Unreadable) return LoadStatus::Unreadable;
    // A missing file skips this step and still ends as Loaded, with the defaults in place.
    if (status == FileStatus::Read && !ApplySettingsText(bytes.view(), LocaleDecimalSeparator(), s)) {
        return LoadStatus::NoMemory;
    }
    return LoadStatus::Loaded;
}

bool ApplySettingsText(TextView bytes, TextView separator, ShapeSettingsRecord& s) {
    // The decoded text may be a view into this buffer, so it is declared first and outlives that
    // view.
    Buffer transcoded;  // only UTF-16 files need it
    TextView text;
    if (!DecodeIniText(bytes, transcoded, text)) return false;
    SetupValues values;
    ReadSetupValues(text, values);
    ApplySettings(values, separator, s);
    return true;
}

#ifndef SPYR_FREESTANDING
void ApplySettingsFile(TextView bytes, TextView separator, ShapeSettingsRecord& s) {
    if (!ApplySettingsText(bytes, separator, s)) throw std::bad_alloc();
}
#endif

void ApplySettings(const SetupValues& values, TextView separator, ShapeSettingsRecord& s) {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const SetupKey key = static_cast<SetupKey>(k);
        double v;
        // v is set only when ReadKeyValue succeeds, so the order of the tests matters; an
        // unreadable value leaves the field as it was.
        if (values.found[k] && ReadKeyValue(key, values.text[k], separator, v)) StoreKeyValue(key, v, s);
    }
}

}  // namespace spyr
