// The platform on Windows: kernel32's calls, on mingw-w64's own headers.
// Paths are the host's UTF-16, handed to CreateFileW as they are; memory
// comes from the process heap, so that only the decimal conversion needs the
// C runtime's code (mingw-w64's own, linked in).
#include <windows.h>

#include "platform/Platform.h"

extern "C" double __cdecl __mingw_strtod(const char* text, char** end);

namespace spyr {
namespace platform {
namespace {

// Handles are kept in the interface's int: Windows gives handles of which
// only the low 32 bits count, so that 32-bit and 64-bit processes can share
// them (HandleToLong and LongToHandle, basetsd.h). INVALID_HANDLE_VALUE is -1
// either way.
int FromHandle(HANDLE h) { return HandleToLong(h); }
HANDLE ToHandle(int fd) { return LongToHandle(fd); }

// The longest path CreateFileW takes with the \\?\ prefix, in UTF-16 units
// with the NUL; shorter paths, MAX_PATH and up, need the prefix to be opened
// where long paths are not enabled for the process.
constexpr size_t kLongestPath = 32767;

Failure FailureOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        // Names that can stand for no file: a bad character, no such drive
        // or share, a file where a directory should be.
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY: return Failure::NoEntry;
        case ERROR_FILENAME_EXCED_RANGE: return Failure::NameTooLong;
        case ERROR_ACCESS_DENIED: return Failure::Denied;
        case ERROR_SHARING_VIOLATION: return Failure::Unshared;
        default: return Failure::Other;
    }
}

size_t Length(const PathUnit* path) {
    size_t n = 0;
    while (path[n] != 0) ++n;
    return n;
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    while (*prefix != 0)
        if (*text++ != *prefix++) return false;
    return true;
}

// The path as the file calls take it. Under MAX_PATH, the host's own units:
// the system resolves a relative path against the process's current
// directory and makes the usual changes ("/" for "\", "." and ".."). A
// longer path, or a relative one that is longer once resolved, is made
// absolute by GetFullPathNameW, with the same rules and the same current
// directory, and given the \\?\ prefix (\\?\UNC\ for a share), with which
// the system takes it as it stands, up to 32767 units. A path already
// prefixed (\\?\, \\.\) is left as it is.
class SystemPath {
public:
    explicit SystemPath(const PathUnit* path) : path_(reinterpret_cast<const wchar_t*>(path)) {
        if (Length(path) < MAX_PATH && !MayGrowPastMaxPath()) return;
        if (StartsWith(path_, L"\\\\?\\") || StartsWith(path_, L"\\\\.\\")) return;
        const DWORD needed = ::GetFullPathNameW(path_, 0, nullptr, nullptr);
        if (needed == 0) return;  // the system's own refusal comes with the open
        if (needed < MAX_PATH) return;
        constexpr size_t kPrefix = 8;  // \\?\UNC\ at most
        wchar_t* const full = static_cast<wchar_t*>(Allocate((needed + kPrefix) * sizeof(wchar_t)));
        if (full == nullptr) {
            path_ = nullptr;
            return;
        }
        owned_ = full;
        wchar_t* const resolved = full + kPrefix;
        const DWORD got = ::GetFullPathNameW(path_, needed, resolved, nullptr);
        if (got == 0 || got >= needed) {
            path_ = nullptr;
            return;
        }
        if (StartsWith(resolved, L"\\\\")) {
            // \\server\share\... becomes \\?\UNC\server\share\...
            __builtin_memcpy(full + 1, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
            path_ = full + 1;
        } else {
            __builtin_memcpy(full + 4, L"\\\\?\\", 4 * sizeof(wchar_t));
            path_ = full + 4;
        }
    }
    ~SystemPath() { Release(owned_); }
    SystemPath(const SystemPath&) = delete;
    SystemPath& operator=(const SystemPath&) = delete;
    // Null when memory ran out.
    const wchar_t* get() const { return path_; }

private:
    // A relative path is resolved against a current directory that may
    // itself be long.
    bool MayGrowPastMaxPath() const {
        const bool driveAbsolute = path_[0] != 0 && path_[1] == L':' && (path_[2] == L'\\' || path_[2] == L'/');
        const bool rooted = path_[0] == L'\\' || path_[0] == L'/';
        return !driveAbsolute && !rooted;
    }

    const wchar_t* path_;
    void* owned_ = nullptr;
};

}  // namespace

void* Allocate(size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }
void Release(void* block) {
    if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

size_t PathMax() { return kLongestPath; }

int OpenForReading(const PathUnit* path, Failure& failure) {
    const SystemPath system(path);
    if (system.get() == nullptr) {
        failure = Failure::Other;
        return -1;
    }
    // Others may go on reading and writing it. Not inherited by children the
    // host starts meanwhile (no security attributes); a named pipe's server
    // gets no right to act as this process.
    const HANDLE h =
        ::CreateFileW(system.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failure = FailureOf(::GetLastError());
        return -1;
    }
    return FromHandle(h);
}

bool InspectPath(const PathUnit* path, NodeInfo& info, Failure& failure) {
    const SystemPath system(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (system.get() == nullptr) {
        failure = Failure::Other;
        return false;
    }
    if (!::GetFileAttributesExW(system.get(), GetFileExInfoStandard, &data)) {
        failure = FailureOf(::GetLastError());
        return false;
    }
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NodeKind::Directory
                : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? NodeKind::Other
                                                                        : NodeKind::Regular;
    info.size = static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    return true;
}

// Only a file on a disk is a settings file: a console, a pipe or a device
// (CON, NUL, \\.\pipe\...) opens, but is not one.
bool InspectOpenFile(int fd, NodeInfo& info) {
    const HANDLE h = ToHandle(fd);
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        info.kind = NodeKind::Other;
        info.size = 0;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION data;
    if (!::GetFileInformationByHandle(h, &data)) return false;
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NodeKind::Directory : NodeKind::Regular;
    info.size = static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    return true;
}

// A shared lock over the whole file (every byte from 0), refused at once
// when another handle holds an exclusive lock on any of it. Windows locks
// belong to the handle, so the host's own exclusive lock keeps us out too;
// its reads would fail on the locked bytes anyway. A file system without
// locks is read without one.
bool LockShared(int fd) {
    OVERLAPPED at = {};
    if (::LockFileEx(ToHandle(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) return true;
    return ::GetLastError() != ERROR_LOCK_VIOLATION;
}

long ReadSome(int fd, void* into, size_t bytes) {
    const DWORD wanted = bytes < (DWORD(1) << 30) ? static_cast<DWORD>(bytes) : (DWORD(1) << 30);
    DWORD got = 0;
    if (!::ReadFile(ToHandle(fd), into, wanted, &got, nullptr)) return -1;
    return static_cast<long>(got);
}

// The lock is given back before the handle goes: the system frees a closed
// handle's locks only in its own time.
void Close(int fd) {
    const HANDLE h = ToHandle(fd);
    OVERLAPPED at = {};
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
    ::CloseHandle(h);
}

// The user's own decimal separator (Control Panel, Region), at most three
// UTF-16 characters and a NUL, in UTF-8.
size_t LocaleDecimalSeparator(char* out, size_t room) {
    wchar_t separator[4];
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) <= 1) return 0;
    char utf8[16];
    const int len =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, separator, -1, utf8, sizeof utf8, nullptr, nullptr);
    // The count includes the NUL.
    if (len <= 1 || static_cast<size_t>(len) > room) return 0;
    __builtin_memcpy(out, utf8, static_cast<size_t>(len));
    return static_cast<size_t>(len - 1);
}

// mingw-w64's own conversion, correctly rounded, rather than the system
// C runtime's, whose rounding Windows versions do not all share.
double DigitsToDouble(const char* digits) { return __mingw_strtod(digits, nullptr); }

}  // namespace platform
}  // namespace spyr
