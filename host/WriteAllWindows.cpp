// Windows: the C runtime's descriptor's own handle, written with WriteFile,
// so that nothing is translated on the way.
#include <windows.h>

#include <io.h>

#include <cerrno>

#include "host/WriteAll.h"

namespace spyr_host {
namespace {

// Win32 leaves its reason in GetLastError, while callers of WriteAll are promised errno; a code
// not listed here comes out as EIO.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_OPERATION_ABORTED: return EINTR;
        default: return EIO;
    }
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // Checked ahead of the loop, so a bad descriptor fails even when size is 0.
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in a 32-bit DWORD, which a larger size would overflow: 2.5 GiB goes out
        // as 1, 1 and 0.5 GiB if each write is full.
        const DWORD piece = size < (DWORD(1) << 30) ? static_cast<DWORD>(size) : (DWORD(1) << 30);
        DWORD wrote = 0;
        if (!::WriteFile(h, p, piece, &wrote, nullptr)) {
            errno = ErrnoOf(::GetLastError());
            return false;
        }
        // Success with no bytes taken would leave size unchanged and loop forever.
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        p += wrote;
        size -= wrote;
    }
    return true;
}

int WriteAllAndClose(int fd, const void* data, std::size_t size) {
    // errno is saved before _close can overwrite it; a failed close counts only after a complete
    // write.
    int failure = WriteAll(fd, data, size) ? 0 : errno;
    if (::_close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

}  // namespace spyr_host
