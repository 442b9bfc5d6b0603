// The settings loader: defaults first, then section "Setup" of the file.
#ifndef SPYR_SETTINGS_REGLOAD_H
#define SPYR_SETTINGS_REGLOAD_H

#include <string_view>

#include "settings/SetupSection.h"
#include "settings/ShapeSettings.h"

namespace spyr {

enum class LoadStatus {
    Loaded,      // ShapeSettings holds the defaults overwritten by the file
    Unreadable,  // the file exists but could not be read; defaults only
};

// Resets ShapeSettings and applies the settings file at `path`: the call's
// own copy of the host's path, in UTF-8. An empty path, a missing file or a
// directory leaves the defaults. Values are stored as read; limits belong to
// the generator.
LoadStatus RegLoad(const char* path);

// Overwrites the fields of `s` that `values` give in a readable form, decimal
// numbers read with `separator`; the others keep their values.
void ApplySettings(const SetupValues& values, std::string_view separator, ShapeSettingsRecord& s);

// Settings-file bytes in any encoding the reader knows, applied as above.
void ApplySettingsFile(std::string_view bytes, std::string_view separator, ShapeSettingsRecord& s);

}  // namespace spyr

#endif
