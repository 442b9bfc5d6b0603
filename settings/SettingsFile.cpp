#include "settings/SettingsFile.h"

#include <cerrno>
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

// After a failed open: does anything stand at the path? Names that cannot
// exist count as missing; a directory is never a settings file.
FileStatus ClassifyFailedOpen(const char* path) {
    struct stat st;
    if (::stat(path, &st) == 0) return S_ISDIR(st.st_mode) ? FileStatus::Missing : FileStatus::Unreadable;
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileStatus::Missing;
        default:
            return FileStatus::Unreadable;
    }
}

enum class LockResult { Locked, Conflict, Unsupported };

LockResult LockWithFlock(int fd) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return LockResult::Locked;
    return errno == EWOULDBLOCK ? LockResult::Conflict : LockResult::Unsupported;
}

// A shared lock on the whole file, without waiting. An open-file-description
// lock, unlike a classic record lock, is not dropped from the host's own
// descriptors when ours is closed.
LockResult LockShared(int fd) {
#ifdef F_OFD_SETLK
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return LockResult::Locked;
    if (errno == EAGAIN || errno == EACCES) return LockResult::Conflict;
    if (errno != EINVAL) return LockResult::Unsupported;  // e.g. ENOLCK: no locks here
    // EINVAL: a kernel without OFD locks.
#endif
    return LockWithFlock(fd);
}

bool ReadAll(int fd, std::size_t sizeHint, std::string& contents) {
    // One byte beyond the expected size, so the end shows without a regrow.
    contents.resize(sizeHint + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == contents.size()) contents.resize(contents.size() * 2);
        const ssize_t got = ::read(fd, &contents[used], contents.size() - used);
        if (got > 0) {
            used += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return false;
        }
    }
    contents.resize(used);
    return true;
}

}  // namespace

FileStatus ReadSettingsFile(const std::string& path, std::string& contents) {
    contents.clear();
    if (path.empty()) return FileStatus::Missing;

    int raw;
    do {
        raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) return ClassifyFailedOpen(path.c_str());
    const FileDescriptor fd(raw);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return FileStatus::Unreadable;
    if (S_ISDIR(st.st_mode)) return FileStatus::Missing;
    if (!S_ISREG(st.st_mode)) return FileStatus::Unreadable;

    if (LockShared(fd.get()) == LockResult::Conflict) return FileStatus::Unreadable;

    std::size_t hint = 0;
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) < contents.max_size() / 2) {
        hint = static_cast<std::size_t>(st.st_size);
    }
    if (!ReadAll(fd.get(), hint, contents)) {
        contents.clear();
        return FileStatus::Unreadable;
    }
    return FileStatus::Read;
}

}  // namespace spyr
