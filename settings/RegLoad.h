// The settings loader: defaults first, then section "Setup" of the file.
#ifndef SPYR_SETTINGS_REGLOAD_H
#define SPYR_SETTINGS_REGLOAD_H

#include <string_view>

namespace spyr {

enum class LoadStatus {
    Loaded,      // ShapeSettings holds the defaults overwritten by the file
    Unreadable,  // the file exists but could not be read; defaults only
};

// Resets ShapeSettings and applies the settings file at `path` (UTF-16 as the
// host gave it). An empty path, a path that is not valid UTF-16, a missing
// file or a directory leaves the defaults. Values are stored as read; limits
// belong to the generator.
LoadStatus RegLoad(std::u16string_view path);

class IniFile;
struct ShapeSettingsRecord;

// Overwrites the loadable fields of `s` with what section "Setup" of `ini`
// gives; the fields keep their values where the file gives none.
void ApplySettings(const IniFile& ini, ShapeSettingsRecord& s);

}  // namespace spyr

#endif
