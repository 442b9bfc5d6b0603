// The same bytes: for points and records of doubles and floats, the same
// values to the bit, where == would take -0 for +0 and never match a NaN.
#ifndef SPYR_TESTS_SAMEBITS_H
#define SPYR_TESTS_SAMEBITS_H

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace spyr {

template <typename T>
bool SameBits(const T* a, const T* b, std::size_t count = 1) {
    static_assert(std::is_trivially_copyable_v<T>, "bytes stand for the value");
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are the point
    return std::memcmp(a, b, sizeof(T) * count) == 0;
}

}  // namespace spyr

#endif
