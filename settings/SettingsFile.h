// Reading the settings file off the file system: read-only, never waiting,
// under a shared advisory lock where the file system has locks.
#ifndef SPYR_SETTINGS_SETTINGSFILE_H
#define SPYR_SETTINGS_SETTINGSFILE_H

#include <stddef.h>

#include "platform/Platform.h"
#include "platform/TextView.h"

namespace spyr {

enum class FileStatus {
    Read,        // the whole file is in `contents`
    Missing,     // empty path, nothing at the path, or a directory
    Unreadable,  // exists, or may, but cannot be opened, locked, held in memory or read
};

// A file's bytes: a settings file of a few hundred bytes stays in the
// object itself; a larger one takes one allocation of its size (plus one).
class FileBytes {
public:
    static constexpr size_t kInline = 4096;
    FileBytes() = default;
    ~FileBytes() { Clear(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    TextView view() const { return {data_, size_}; }
    void Clear();
    // Room for `capacity` bytes, the `keep` bytes read so far kept; null,
    // with the earlier bytes still held, when memory runs out.
    char* Reserve(size_t capacity, size_t keep);
    void SetSize(size_t size) { size_ = size; }

private:
    char inline_[kInline];
    char* data_ = inline_;
    size_t size_ = 0;
};

// Reads the whole file at `path`, in the system's form (UTF-8; UTF-16 on
// Windows). A FIFO, socket, pipe, console or device counts
// as unreadable, and so does a write lock that another process holds,
// whichever of the platform's lock families it uses, a file too large for
// memory, and a path too long to open that may still reach a file. The file
// is never created, truncated or written. On Unreadable, `reason` (if given)
// says why in a few words.
FileStatus ReadSettingsFile(const platform::PathUnit* path, FileBytes& contents, const char** reason = nullptr);

}  // namespace spyr

#endif
