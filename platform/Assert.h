// assert() from the C library's header where there is one. The Mac's
// plug-in is built without any C header, and without asserts.
#ifndef SPYR_PLATFORM_ASSERT_H
#define SPYR_PLATFORM_ASSERT_H

#ifdef SPYR_FREESTANDING
#define SPYR_ASSERT(condition) static_cast<void>(sizeof(condition))
#else
#include <cassert>
#define SPYR_ASSERT(condition) assert(condition)
#endif

#endif
