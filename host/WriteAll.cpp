#include "host/WriteAll.h"

#include "host/Interrupts.h"

#include <unistd.h>
#include <cerrno>

namespace spyr_host {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // A signal that breaks a blocking write stops it; one that came by
        // otherwise does not.
        if (n < 0 && errno == EINTR && Interruption() == 0) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int WriteAllAndClose(int fd, const void* data, std::size_t size) {
    int failure = WriteAll(fd, data, size) ? 0 : errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

}  // namespace spyr_host
