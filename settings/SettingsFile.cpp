#include "settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace spyr {
namespace {

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        // Retrying close after EINTR could close a descriptor reused by
        // another thread; the lock goes with the descriptor either way.
        if (fd_ >= 0) ::close(fd_);
    }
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
bool TooLongToNameAFile(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length < PATH_MAX) return true;
    std::size_t name = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (path[i] == '/' || path[i] == '\0') {
            if (name >= PATH_MAX) return true;
            name = 0;
        } else {
            ++name;
        }
    }
    return false;
}

// After a failed open: does anything stand at the path? Names that cannot
// exist count as missing; a directory is never a settings file.
FileStatus ClassifyFailedOpen(const char* path, const char** reason) {
    const int openError = errno;
    struct stat st;
    if (::stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return FileStatus::Missing;
        if (!S_ISREG(st.st_mode)) return Unreadable(reason, "not a regular file");  // a socket, say
        return Unreadable(reason, openError == EACCES ? "permission denied" : "cannot be opened");
    }
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return FileStatus::Missing;
        case ENAMETOOLONG:
            if (TooLongToNameAFile(path)) return FileStatus::Missing;
            return Unreadable(reason, "the path is longer than the system opens (PATH_MAX)");
        default: return Unreadable(reason, errno == EACCES ? "permission denied" : "cannot be opened");
    }
}

int Fcntl(int fd, int command, struct flock* fl) {
    int rc;
    do {
        rc = ::fcntl(fd, command, fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

struct flock WholeFile(short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fl;
}

// Does a process other than this one hold a write lock that keeps out a
// shared one? F_GETLK never reports the caller's own classic record locks.
bool OtherProcessHoldsWriteLock(int fd) {
    struct flock fl = WholeFile(F_RDLCK);
    return Fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// True when flock refuses a shared lock: another open file holds it
// exclusively. Where flock is not supported the file is read without it.
bool FlockRefused(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 && errno == EWOULDBLOCK;
}

// Shared locks on the whole file, without waiting, in every lock family the
// platform keeps apart, so that a write lock of any of them held elsewhere
// shows; false on such a conflict. A refusal that F_GETLK does not confirm
// can only come from this process's own classic write lock: the host's, which
// keeps other writers out already, so the file is read without a lock of that
// family.
bool LockShared(int fd) {
#ifdef F_OFD_SETLK
    // An open-file-description lock, unlike a classic one, is not dropped from
    // the host's own descriptors when ours is closed. A kernel without them
    // refuses with EINVAL; F_GETLK still sees the classic locks then.
    struct flock fl = WholeFile(F_RDLCK);
    if (Fcntl(fd, F_OFD_SETLK, &fl) != 0 && OtherProcessHoldsWriteLock(fd)) return false;
    // Linux keeps flock locks apart from fcntl ones.
    return !FlockRefused(fd);
#else
    // Without OFD locks (macOS, BSD), flock and fcntl locks meet in one table
    // on the file, so one flock call meets a write lock of either family.
    return !(FlockRefused(fd) && OtherProcessHoldsWriteLock(fd));
#endif
}

// The largest object the platform can hold: its size must fit ptrdiff_t.
constexpr std::size_t kMaxBytes = static_cast<std::size_t>(PTRDIFF_MAX);

// Linux reads at most 2 GiB less a page at a time and macOS refuses more
// than INT_MAX, so a big file comes in pieces.
constexpr std::size_t kReadPiece = std::size_t(1) << 30;

enum class ReadResult { Done, Failed, TooLarge };

// Reads to the end of the file. A read may come up short before the size
// that fstat gave, so only a short read at or past that size, or a read of
// nothing, ends it; the loop goes on for a file that grew since fstat.
ReadResult ReadAll(int fd, std::size_t expected, FileBytes& contents) {
    std::size_t capacity = expected + 1;
    char* data = contents.Reserve(capacity, 0);
    if (data == nullptr) return ReadResult::TooLarge;
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity > kMaxBytes / 2) return ReadResult::TooLarge;
            capacity *= 2;
            data = contents.Reserve(capacity, used);
            if (data == nullptr) return ReadResult::TooLarge;
        }
        const std::size_t wanted = std::min(capacity - used, kReadPiece);
        const ssize_t got = ::read(fd, data + used, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        used += static_cast<std::size_t>(got);
        if (got == 0 || (static_cast<std::size_t>(got) < wanted && used >= expected)) break;
    }
    contents.SetSize(used);
    return ReadResult::Done;
}

}  // namespace

void FileBytes::Clear() {
    heap_.reset();
    data_ = inline_;
    size_ = 0;
}

char* FileBytes::Reserve(std::size_t capacity, std::size_t keep) {
    if (capacity <= kInline && data_ == inline_) return data_;
    // The size comes from the file: too much for memory is an answer, not a
    // crash.
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity]);
    if (bigger == nullptr) return nullptr;
    std::memcpy(bigger.get(), data_, keep);
    heap_ = std::move(bigger);
    data_ = heap_.get();
    return data_;
}

FileStatus ReadSettingsFile(const char* path, FileBytes& contents, const char** reason) {
    contents.Clear();
    if (path == nullptr || *path == '\0') return FileStatus::Missing;

    int raw;
    do {
        raw = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) return ClassifyFailedOpen(path, reason);
    const FileDescriptor fd(raw);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return Unreadable(reason, "cannot be examined");
    if (S_ISDIR(st.st_mode)) return FileStatus::Missing;
    if (!S_ISREG(st.st_mode)) return Unreadable(reason, "not a regular file");

    if (!LockShared(fd.get())) return Unreadable(reason, "write-locked by another process");

    // The bytes and one more must fit in one object.
    if (static_cast<unsigned long long>(st.st_size) >= kMaxBytes) {
        return Unreadable(reason, "too large for memory");
    }
    const std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    switch (ReadAll(fd.get(), expected, contents)) {
        case ReadResult::Done: break;
        case ReadResult::Failed: contents.Clear(); return Unreadable(reason, "read error");
        case ReadResult::TooLarge: contents.Clear(); return Unreadable(reason, "too large for memory");
    }
    return FileStatus::Read;
}

}  // namespace spyr
