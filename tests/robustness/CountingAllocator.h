// The C library's allocation functions replaced for the test process, which
// the loaded plug-in then calls too (it allocates with malloc, as on every
// platform): they count, and can fail on demand. Not under
// AddressSanitizer, whose own malloc must stay in place.
#ifndef SPYR_TESTS_COUNTINGALLOCATOR_H
#define SPYR_TESTS_COUNTINGALLOCATOR_H

#if defined(__SANITIZE_ADDRESS__)
#define SPYR_COUNTING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPYR_COUNTING_ALLOCATOR 0
#endif
#endif
#ifndef SPYR_COUNTING_ALLOCATOR
#define SPYR_COUNTING_ALLOCATOR 1
#endif

extern long g_allocations;  // made since the counter was reset
extern long g_live;         // not yet released
extern long g_failAt;       // allocation (1-based, since the reset) that fails; 0: none

#endif
