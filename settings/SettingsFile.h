// Reading the settings file off the file system: read-only, never waiting,
// under a shared advisory lock where the file system has locks.
#ifndef SPYR_SETTINGS_SETTINGSFILE_H
#define SPYR_SETTINGS_SETTINGSFILE_H

#include <cstddef>
#include <memory>
#include <string_view>

namespace spyr {

enum class FileStatus {
    Read,        // the whole file is in `contents`
    Missing,     // empty path, nothing at the path, or a directory
    Unreadable,  // exists but cannot be opened, locked or read
};

// A file's bytes, in one allocation of exactly the file's size (plus one).
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// Reads the whole file at the UTF-8 `path`. A FIFO, socket or device counts
// as unreadable, and so does a write lock that another process holds,
// whichever of the platform's lock families it uses. The file is never
// created, truncated or written. On Unreadable, `reason` (if given) says why
// in a few words.
FileStatus ReadSettingsFile(const char* path, FileBytes& contents, const char** reason = nullptr);

}  // namespace spyr

#endif
