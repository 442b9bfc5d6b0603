#include "settings/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
        case ENAMETOOLONG:
        case ELOOP:
            return FileStatus::Missing;
        default:
            return Unreadable(reason, errno == EACCES ? "permission denied" : "cannot be opened");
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

// A regular file ends where a read comes up short; the loop goes on only for
// a file that grew since fstat.
bool ReadAll(int fd, std::size_t expected, FileBytes& contents) {
    std::size_t capacity = expected + 1;
    char* data = contents.Reserve(capacity, 0);
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            capacity *= 2;
            data = contents.Reserve(capacity, used);
        }
        const std::size_t wanted = capacity - used;
        const ssize_t got = ::read(fd, data + used, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        used += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted) break;
    }
    contents.SetSize(used);
    return true;
}

}  // namespace

void FileBytes::Clear() {
    heap_.reset();
    data_ = inline_;
    size_ = 0;
}

char* FileBytes::Reserve(std::size_t capacity, std::size_t keep) {
    if (capacity <= kInline && data_ == inline_) return data_;
    std::unique_ptr<char[]> bigger(new char[capacity]);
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

    std::size_t expected = 0;
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) < static_cast<std::size_t>(-1) / 4) {
        expected = static_cast<std::size_t>(st.st_size);
    }
    if (!ReadAll(fd.get(), expected, contents)) {
        contents.Clear();
        return Unreadable(reason, "read error");
    }
    return FileStatus::Read;
}

}  // namespace spyr
