// Strict UTF-8 validation and the UTF-16 <-> UTF-8 conversions that settings
// files and host paths need.
#ifndef SPYR_SETTINGS_UTF_H
#define SPYR_SETTINGS_UTF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spyr {

// True when every byte sequence is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

inline constexpr std::size_t kNotUtf16 = static_cast<std::size_t>(-1);

// Writes the UTF-8 form of `count` UTF-16 code units to `out`, which has room
// for 3 * count bytes; returns its length, or kNotUtf16 on an unpaired
// surrogate.
std::size_t Utf16ToUtf8(const std::uint16_t* units, std::size_t count, char* out);

// Appends the UTF-8 form of `count` UTF-16 code units. False, with `out`
// unspecified, on an unpaired surrogate.
bool AppendUtf16AsUtf8(const std::uint16_t* units, std::size_t count, std::string& out);

// The same for raw UTF-16 bytes of either order; an odd trailing byte or an
// unpaired surrogate gives false.
bool AppendUtf16BytesAsUtf8(std::string_view bytes, bool bigEndian, std::string& out);

// Appends the UTF-16 code units of UTF-8 text; false when it is not valid
// UTF-8.
bool AppendUtf8AsUtf16(std::string_view utf8, std::vector<std::uint16_t>& out);

}  // namespace spyr

#endif
