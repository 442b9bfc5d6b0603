// int32 arithmetic that wraps around, as the parameter record's integer
// expressions call for, with behaviour defined for every input.
#ifndef SPYR_SETTINGS_INT32_H
#define SPYR_SETTINGS_INT32_H

#include <stdint.h>

namespace spyr {

// Two's-complement reinterpretation, without the implementation-defined
// narrowing conversion.
constexpr int32_t Int32FromBits(uint32_t bits) {
    return bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits) : static_cast<int32_t>(bits - 0x80000000u) + INT32_MIN;
}

constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return Int32FromBits(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t WrapTwice(int32_t a) { return Int32FromBits(static_cast<uint32_t>(a) * 2u); }

}  // namespace spyr

#endif
