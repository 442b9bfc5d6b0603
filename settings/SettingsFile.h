// Reading the settings file off the file system: read-only, never waiting,
// under a shared advisory lock where the file system has locks.
#ifndef SPYR_SETTINGS_SETTINGSFILE_H
#define SPYR_SETTINGS_SETTINGSFILE_H

#include <string>

namespace spyr {

enum class FileStatus {
    Read,        // `contents` holds the whole file
    Missing,     // empty path, nothing at the path, or a directory
    Unreadable,  // exists but cannot be opened, locked or read
};

// Reads the whole file at the UTF-8 `path` into `contents`. A FIFO, socket or
// device counts as unreadable; a write lock held elsewhere likewise. The file
// is never created, truncated or written.
FileStatus ReadSettingsFile(const std::string& path, std::string& contents);

}  // namespace spyr

#endif
