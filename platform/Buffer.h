// Bytes on the heap that go with their owner, for the plug-in's few
// allocations: malloc-backed, and a failed one is an answer, not a throw.
#ifndef SPYR_PLATFORM_BUFFER_H
#define SPYR_PLATFORM_BUFFER_H

#include <stddef.h>

#include "platform/Platform.h"

namespace spyr {

class Buffer {
public:
    Buffer() = default;
    ~Buffer() { platform::Release(data_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Room for `size` bytes, what was held before dropped; null when memory
    // runs out.
    char* Allocate(size_t size) {
        platform::Release(data_);
        data_ = static_cast<char*>(platform::Allocate(size));
        return data_;
    }
    char* data() const { return data_; }

private:
    char* data_ = nullptr;
};

}  // namespace spyr

#endif
