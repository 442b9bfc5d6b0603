#include "settings/SettingsFile.h"

#include <stdint.h>

#include "platform/Platform.h"

namespace spyr {
namespace {

using platform::Failure;
using platform::NodeInfo;
using platform::NodeKind;
using platform::PathUnit;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    // The lock goes with the descriptor.
    ~FileDescriptor() { platform::Close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

FileStatus Unreadable(const char** reason, const char* why) {
    if (reason != nullptr) *reason = why;
    return FileStatus::Unreadable;
}

// Can a path that the system refused as too long name a file? The system
// looks up a path shorter than PATH_MAX, so its refusal is about one name:
// longer than the file system holds, so nothing has it. A longer path is
// refused unlooked-at, and may well reach a file (many "./", a deep tree);
// it names nothing only if one of its names is PATH_MAX bytes or more, which
// no call can ever have created.
bool TooLongToNameAFile(const PathUnit* path) {
    const size_t pathMax = platform::PathMax();
    size_t length = 0;
    while (path[length] != 0) ++length;
    if (length < pathMax) return true;
    size_t name = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (platform::IsPathSeparator(path[i]) || path[i] == 0) {
            if (name >= pathMax) return true;
            name = 0;
        } else {
            ++name;
        }
    }
    return false;
}

// After a failed open: does anything stand at the path? Names that cannot
// exist count as missing; a directory is never a settings file.
FileStatus ClassifyFailedOpen(const PathUnit* path, Failure openFailure, const char** reason) {
    NodeInfo node;
    Failure failure;
    if (platform::InspectPath(path, node, failure)) {
        if (node.kind == NodeKind::Directory) return FileStatus::Missing;
        if (node.kind != NodeKind::Regular) return Unreadable(reason, "not a regular file");  // a socket, say
        if (openFailure == Failure::Unshared)
            return Unreadable(reason, "opened by another process that shares it with no reader");
        return Unreadable(reason, openFailure == Failure::Denied ? "permission denied" : "cannot be opened");
    }
    switch (failure) {
        case Failure::NoEntry:
        case Failure::NotDirectory:
        case Failure::Loop: return FileStatus::Missing;
        case Failure::NameTooLong:
            if (TooLongToNameAFile(path)) return FileStatus::Missing;
            return Unreadable(reason, "the path is longer than the system opens (PATH_MAX)");
        case Failure::Denied: return Unreadable(reason, "permission denied");
        case Failure::Unshared: return Unreadable(reason, "opened by another process that shares it with no reader");
        case Failure::Other: break;
    }
    return Unreadable(reason, "cannot be opened");
}

// The largest object the platform can hold: its size must fit ptrdiff_t.
constexpr size_t kMaxBytes = static_cast<size_t>(PTRDIFF_MAX);

// Linux reads at most 2 GiB less a page at a time and macOS refuses more
// than INT_MAX, so a big file comes in pieces.
constexpr size_t kReadPiece = size_t(1) << 30;

enum class ReadResult { Done, Failed, TooLarge };

// Reads to the end of the file. A read may come up short before the size
// that fstat gave, so only a short read at or past that size, or a read of
// nothing, ends it; the loop goes on for a file that grew since fstat.
ReadResult ReadAll(int fd, size_t expected, FileBytes& contents) {
    size_t capacity = expected + 1;
    char* data = contents.Reserve(capacity, 0);
    if (data == nullptr) return ReadResult::TooLarge;
    size_t used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity > kMaxBytes / 2) return ReadResult::TooLarge;
            capacity *= 2;
            data = contents.Reserve(capacity, used);
            if (data == nullptr) return ReadResult::TooLarge;
        }
        const size_t wanted = capacity - used < kReadPiece ? capacity - used : kReadPiece;
        const long got = platform::ReadSome(fd, data + used, wanted);
        if (got < 0) return ReadResult::Failed;
        used += static_cast<size_t>(got);
        if (got == 0 || (static_cast<size_t>(got) < wanted && used >= expected)) break;
    }
    contents.SetSize(used);
    return ReadResult::Done;
}

}  // namespace

void FileBytes::Clear() {
    if (data_ != inline_) platform::Release(data_);
    data_ = inline_;
    size_ = 0;
}

char* FileBytes::Reserve(size_t capacity, size_t keep) {
    if (capacity <= kInline && data_ == inline_) return data_;
    // The size comes from the file: too much for memory is an answer, not a
    // crash.
    char* bigger = static_cast<char*>(platform::Allocate(capacity));
    if (bigger == nullptr) return nullptr;
    __builtin_memcpy(bigger, data_, keep);
    if (data_ != inline_) platform::Release(data_);
    data_ = bigger;
    return data_;
}

FileStatus ReadSettingsFile(const PathUnit* path, FileBytes& contents, const char** reason) {
    contents.Clear();
    if (path == nullptr || *path == 0) return FileStatus::Missing;

    Failure openFailure;
    const int raw = platform::OpenForReading(path, openFailure);
    if (raw < 0) return ClassifyFailedOpen(path, openFailure, reason);
    const FileDescriptor fd(raw);

    NodeInfo file;
    if (!platform::InspectOpenFile(fd.get(), file)) return Unreadable(reason, "cannot be examined");
    if (file.kind == NodeKind::Directory) return FileStatus::Missing;
    if (file.kind != NodeKind::Regular) return Unreadable(reason, "not a regular file");

    if (!platform::LockShared(fd.get())) return Unreadable(reason, "write-locked by another process");

    // The bytes and one more must fit in one object.
    if (static_cast<uint64_t>(file.size) >= kMaxBytes) return Unreadable(reason, "too large for memory");
    const size_t expected = file.size > 0 ? static_cast<size_t>(file.size) : 0;
    switch (ReadAll(fd.get(), expected, contents)) {
        case ReadResult::Done: break;
        case ReadResult::Failed: contents.Clear(); return Unreadable(reason, "read error");
        case ReadResult::TooLarge: contents.Clear(); return Unreadable(reason, "too large for memory");
    }
    return FileStatus::Read;
}

}  // namespace spyr
