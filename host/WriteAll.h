#ifndef SPYR_HOST_WRITEALL_H
#define SPYR_HOST_WRITEALL_H

#include <cstddef>

namespace spyr_host {

// Writes all `size` bytes to `fd`, retrying short writes, and EINTR unless
// a signal was recorded (Interrupts.h); false with errno set on failure
// (EIO when the system wrote nothing).
bool WriteAll(int fd, const void* data, std::size_t size);

// Writes all of `data` to `fd` and closes it: 0, or the errno of the first
// failure.
int WriteAllAndClose(int fd, const void* data, std::size_t size);

}  // namespace spyr_host

#endif
