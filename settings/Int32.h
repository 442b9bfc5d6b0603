// int32 arithmetic that wraps around, as the parameter record's integer
// expressions call for, with behaviour defined for every input.
#ifndef SPYR_SETTINGS_INT32_H
#define SPYR_SETTINGS_INT32_H

#include <cstdint>

namespace spyr {

// Two's-complement reinterpretation, without the implementation-defined
// narrowing conversion.
constexpr std::int32_t Int32FromBits(std::uint32_t bits) {
    return bits <= 0x7FFFFFFFu ? static_cast<std::int32_t>(bits)
                               : static_cast<std::int32_t>(bits - 0x80000000u) + INT32_MIN;
}

constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return Int32FromBits(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapTwice(std::int32_t a) { return Int32FromBits(static_cast<std::uint32_t>(a) * 2u); }

}  // namespace spyr

#endif
