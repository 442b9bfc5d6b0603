// The platform on the system's own C headers: Linux (glibc), and the
// WebAssembly build's C library.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace spyr {
namespace platform {
namespace {

Failure FailureOf(int error) {
    switch (error) {
        case ENOENT: return Failure::NoEntry;
        case ENOTDIR: return Failure::NotDirectory;
        case ELOOP: return Failure::Loop;
        case ENAMETOOLONG: return Failure::NameTooLong;
        case EACCES: return Failure::Denied;
        default: return Failure::Other;
    }
}

void Describe(const struct stat& st, NodeInfo& info) {
    info.kind = S_ISREG(st.st_mode) ? NodeKind::Regular : S_ISDIR(st.st_mode) ? NodeKind::Directory : NodeKind::Other;
    info.size = st.st_size;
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

}  // namespace

void* Allocate(size_t bytes) { return std::malloc(bytes); }
void Release(void* block) { std::free(block); }

size_t PathMax() { return PATH_MAX; }

int OpenForReading(const char* path, Failure& failure) {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failure = FailureOf(errno);
    return fd;
}

bool InspectPath(const char* path, NodeInfo& info, Failure& failure) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        failure = FailureOf(errno);
        return false;
    }
    Describe(st, info);
    return true;
}

bool InspectOpenFile(int fd, NodeInfo& info) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    Describe(st, info);
    return true;
}

// A refusal that F_GETLK does not confirm can only come from this process's
// own classic write lock: the host's, which keeps other writers out already.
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
    // Where flock and fcntl locks meet in one table on the file, one flock
    // call meets a write lock of either family.
    return !(FlockRefused(fd) && OtherProcessHoldsWriteLock(fd));
#endif
}

long ReadSome(int fd, void* into, size_t bytes) {
    ssize_t got;
    do {
        got = ::read(fd, into, bytes);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

void Close(int fd) { ::close(fd); }

size_t LocaleDecimalSeparator(char* out, size_t room) {
    // "" asks for the locale the environment names, as setlocale would, but
    // into a private object.
    const locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return 0;
    const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
    const size_t len = radix != nullptr ? std::strlen(radix) : 0;
    const bool fits = len > 0 && len < room;
    if (fits) {
        std::memcpy(out, radix, len);
        out[len] = '\0';
    }
    ::freelocale(loc);
    return fits ? len : 0;
}

double DigitsToDouble(const char* digits) { return std::strtod(digits, nullptr); }

}  // namespace platform
}  // namespace spyr
