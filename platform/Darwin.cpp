// The platform on the Mac: libSystem's calls declared by hand, each bound to
// the exact symbol its SDK header would pick (DarwinAbi.h), since the
// plug-in is built without a Mac SDK and without any C or C++ library
// header.
#include "platform/DarwinAbi.h"
#include "platform/Platform.h"

namespace spyr {
namespace platform {
namespace {

using darwin::Flock;
using darwin::Locale;
using darwin::Stat;

extern "C" {
int SpyrOpen(const char* path, int flags, ...) __asm__(SPYR_DARWIN_OPEN);
int SpyrFcntl(int fd, int command, ...) __asm__(SPYR_DARWIN_FCNTL);
int SpyrFlock(int fd, int operation) __asm__(SPYR_DARWIN_FLOCK);
long SpyrRead(int fd, void* into, size_t bytes) __asm__(SPYR_DARWIN_READ);
int SpyrClose(int fd) __asm__(SPYR_DARWIN_CLOSE);
int SpyrStat(const char* path, Stat* st) __asm__(SPYR_DARWIN_STAT);
int SpyrFstat(int fd, Stat* st) __asm__(SPYR_DARWIN_FSTAT);
int* SpyrError() __asm__(SPYR_DARWIN_ERROR);
void* SpyrMalloc(size_t bytes) __asm__(SPYR_DARWIN_MALLOC);
void SpyrFree(void* block) __asm__(SPYR_DARWIN_FREE);
double SpyrStrtod(const char* text, char** end) __asm__(SPYR_DARWIN_STRTOD);
Locale* SpyrNewlocale(int mask, const char* name, Locale* base) __asm__(SPYR_DARWIN_NEWLOCALE);
int SpyrFreelocale(Locale* locale) __asm__(SPYR_DARWIN_FREELOCALE);
char* SpyrNlLanginfoL(int item, Locale* locale) __asm__(SPYR_DARWIN_NL_LANGINFO_L);
}

int Errno() { return *SpyrError(); }

Failure FailureOf(int error) {
    switch (error) {
        case darwin::kENOENT: return Failure::NoEntry;
        case darwin::kENOTDIR: return Failure::NotDirectory;
        case darwin::kELOOP: return Failure::Loop;
        case darwin::kENAMETOOLONG: return Failure::NameTooLong;
        case darwin::kEACCES: return Failure::Denied;
        default: return Failure::Other;
    }
}

void Describe(const Stat& st, NodeInfo& info) {
    const uint16_t type = st.st_mode & darwin::kS_IFMT;
    info.kind = type == darwin::kS_IFREG   ? NodeKind::Regular
                : type == darwin::kS_IFDIR ? NodeKind::Directory
                                           : NodeKind::Other;
    info.size = st.st_size;
}

// Does a process other than this one hold a write lock that keeps out a
// shared one? F_GETLK never reports the caller's own record locks.
bool OtherProcessHoldsWriteLock(int fd) {
    Flock fl = {};
    fl.l_type = darwin::kF_RDLCK;
    fl.l_whence = darwin::kSEEK_SET;
    int rc;
    do {
        rc = SpyrFcntl(fd, darwin::kF_GETLK, &fl);
    } while (rc != 0 && Errno() == darwin::kEINTR);
    return rc == 0 && fl.l_type != darwin::kF_UNLCK;
}

// True when flock refuses a shared lock: another open file holds it
// exclusively. Where flock is not supported the file is read without it.
bool FlockRefused(int fd) {
    int rc;
    do {
        rc = SpyrFlock(fd, darwin::kLOCK_SH | darwin::kLOCK_NB);
    } while (rc != 0 && Errno() == darwin::kEINTR);
    return rc != 0 && Errno() == darwin::kEWOULDBLOCK;
}

}  // namespace

void* Allocate(size_t bytes) { return SpyrMalloc(bytes); }
void Release(void* block) { SpyrFree(block); }

size_t PathMax() { return darwin::kPATH_MAX; }

int OpenForReading(const char* path, Failure& failure) {
#if __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__ >= 1070
    const int flags = darwin::kO_RDONLY | darwin::kO_NONBLOCK | darwin::kO_NOCTTY | darwin::kO_CLOEXEC;
#else
    const int flags = darwin::kO_RDONLY | darwin::kO_NONBLOCK | darwin::kO_NOCTTY;
#endif
    int fd;
    do {
        fd = SpyrOpen(path, flags);
    } while (fd < 0 && Errno() == darwin::kEINTR);
    if (fd < 0) {
        failure = FailureOf(Errno());
        return fd;
    }
#if __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__ < 1070
    // Without O_CLOEXEC a child the host starts meanwhile may inherit the
    // descriptor, and our lock with it, until this call closes it.
    SpyrFcntl(fd, darwin::kF_SETFD, darwin::kFD_CLOEXEC);
#endif
    return fd;
}

bool InspectPath(const char* path, NodeInfo& info, Failure& failure) {
    Stat st;
    if (SpyrStat(path, &st) != 0) {
        failure = FailureOf(Errno());
        return false;
    }
    Describe(st, info);
    return true;
}

bool InspectOpenFile(int fd, NodeInfo& info) {
    Stat st;
    if (SpyrFstat(fd, &st) != 0) return false;
    Describe(st, info);
    return true;
}

// flock and fcntl locks meet in one table on the file here, so one flock call
// meets a write lock of either family; a refusal that F_GETLK does not
// confirm can only come from this process's own lock, the host's, which keeps
// other writers out already.
bool LockShared(int fd) { return !(FlockRefused(fd) && OtherProcessHoldsWriteLock(fd)); }

long ReadSome(int fd, void* into, size_t bytes) {
    long got;
    do {
        got = SpyrRead(fd, into, bytes);
    } while (got < 0 && Errno() == darwin::kEINTR);
    return got;
}

void Close(int fd) { SpyrClose(fd); }

size_t LocaleDecimalSeparator(char* out, size_t room) {
    // "" asks for the locale the environment names, into a private object.
    Locale* const loc = SpyrNewlocale(darwin::kLC_NUMERIC_MASK, "", nullptr);
    if (loc == nullptr) return 0;
    const char* radix = SpyrNlLanginfoL(darwin::kRADIXCHAR, loc);
    const size_t len = radix != nullptr ? __builtin_strlen(radix) : 0;
    const bool fits = len > 0 && len < room;
    if (fits) {
        __builtin_memcpy(out, radix, len);
        out[len] = '\0';
    }
    SpyrFreelocale(loc);
    return fits ? len : 0;
}

double DigitsToDouble(const char* digits) { return SpyrStrtod(digits, nullptr); }

}  // namespace platform
}  // namespace spyr
