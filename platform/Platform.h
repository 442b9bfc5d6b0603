// Every call the plug-in makes to the operating system or its C library, in
// one small interface: memory, the settings file's system calls, the
// locale's decimal separator, decimal conversion. Linux.cpp is the side
// built on the system's own headers (Linux, and the WebAssembly build);
// Darwin.cpp the Mac's, declared by hand after DarwinAbi.h, since no Mac SDK
// is used; Windows.cpp the Win32 side, on mingw-w64's headers. The rules that
// decide what the results mean live above, in the settings room.
#ifndef SPYR_PLATFORM_PLATFORM_H
#define SPYR_PLATFORM_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

namespace spyr {
namespace platform {

#if defined(_WIN32)
// Windows names files in UTF-16: a path goes to the system in the host's own
// units, never through another encoding.
typedef uint16_t PathUnit;
inline bool IsPathSeparator(PathUnit unit) { return unit == '\\' || unit == '/'; }
#else
// UTF-8, as the file system takes it.
typedef char PathUnit;
inline bool IsPathSeparator(PathUnit unit) { return unit == '/'; }
#endif

// malloc and free. Null when memory runs out: an answer the caller handles.
void* Allocate(size_t bytes);
void Release(void* block);

// What a failed file call said, in the words the settings reader tells apart.
// Unshared: another process has the file open and lets no one else read it
// (Windows' share modes).
enum class Failure : unsigned char { NoEntry, NotDirectory, Loop, NameTooLong, Denied, Unshared, Other };

enum class NodeKind : unsigned char { Regular, Directory, Other };

struct NodeInfo {
    NodeKind kind;
    int64_t size;  // bytes, for a regular file
};

// The longest path the system looks up, in units with its NUL (PATH_MAX).
size_t PathMax();

// Opens read-only, without blocking on a FIFO, without becoming the
// controlling terminal, closed on exec (not inherited); retried when
// interrupted. -1 on failure.
int OpenForReading(const PathUnit* path, Failure& failure);

// What stands at `path` (stat, following links); false with the failure.
bool InspectPath(const PathUnit* path, NodeInfo& info, Failure& failure);

// What the open file is (fstat); false when the system cannot say.
bool InspectOpenFile(int fd, NodeInfo& info);

// Takes a shared lock on the whole file without waiting, in every lock
// family the system keeps apart; false when a write lock that another
// process holds keeps it out. Where the file system has no locks, or only
// this process's own lock is in the way, the file is read without one.
bool LockShared(int fd);

// Reads up to `bytes`, retried when interrupted: the count read, 0 at the
// end of the file, -1 on failure.
long ReadSome(int fd, void* into, size_t bytes);

// Closes once, never retried: the descriptor may be another's by then.
void Close(int fd);

// The decimal separator of the user's locale for numbers, without touching
// the process's own locale (on POSIX systems the one the environment names:
// LC_ALL, LC_NUMERIC, LANG; on Windows the user's default locale): its bytes in `out` (at most `room` - 1 of them, then
// NUL) and their count; 0 when there is none to be had.
size_t LocaleDecimalSeparator(char* out, size_t room);

// strtod on text of digits and an exponent alone ("12345e-3"), which no
// locale reads differently.
double DigitsToDouble(const char* digits);

}  // namespace platform
}  // namespace spyr

#endif
