#include "CountingAllocator.h"

#include <cerrno>
#include <cstddef>

long g_allocations = 0;
long g_live = 0;
long g_failAt = 0;

#if SPYR_COUNTING_ALLOCATOR

// glibc's own entry points: a replacement malloc may build on them, and what
// glibc's other allocation functions (memalign and the like) hand out, its
// free takes back.
// NOLINTBEGIN(bugprone-reserved-identifier): glibc's names, not ours
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// False when this allocation is the one to fail.
bool Counted() {
    ++g_allocations;
    if (g_failAt != 0 && g_allocations == g_failAt) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

void* Live(void* block) {
    if (block != nullptr) ++g_live;
    return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Counted() ? Live(__libc_malloc(size)) : nullptr; }

void* calloc(std::size_t count, std::size_t size) { return Counted() ? Live(__libc_calloc(count, size)) : nullptr; }

void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return malloc(size);
    if (!Counted()) return nullptr;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size == 0) --g_live;  // released
    return moved;
}

void free(void* block) {
    if (block == nullptr) return;
    --g_live;
    __libc_free(block);
}

}  // extern "C"

#endif
