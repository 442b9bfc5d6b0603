// The settings loader: defaults first, then section "Setup" of the file.
#ifndef SPYR_SETTINGS_REGLOAD_H
#define SPYR_SETTINGS_REGLOAD_H

#include "platform/Platform.h"
#include "platform/TextView.h"
#include "settings/SetupSection.h"
#include "settings/ShapeSettings.h"

namespace spyr {

enum class LoadStatus {
    Loaded,      // ShapeSettings holds the defaults overwritten by the file
    Unreadable,  // the file exists but could not be read; defaults only
    NoMemory,    // memory ran out while reading the file; defaults only
};

// Resets ShapeSettings and applies the settings file at `path`: the call's
// own copy of the host's path, in the system's form (UTF-8; on Windows the
// host's UTF-16). An empty path, a missing file or a
// directory leaves the defaults. Values are stored as read; limits belong to
// the generator.
LoadStatus RegLoad(const platform::PathUnit* path);

// Overwrites the fields of `s` that `values` give in a readable form, decimal
// numbers read with `separator`; the others keep their values.
void ApplySettings(const SetupValues& values, TextView separator, ShapeSettingsRecord& s);

// Settings-file bytes in any encoding the reader knows, applied as above.
// False, with `s` untouched, when memory runs out (only UTF-16 needs any).
bool ApplySettingsText(TextView bytes, TextView separator, ShapeSettingsRecord& s);

#ifndef SPYR_FREESTANDING
// The same for hosts: std::bad_alloc when memory runs out.
void ApplySettingsFile(TextView bytes, TextView separator, ShapeSettingsRecord& s);
#endif

}  // namespace spyr

#endif
