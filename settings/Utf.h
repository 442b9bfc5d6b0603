// Strict UTF-8 validation and the UTF-16 <-> UTF-8 conversions that settings
// files and host paths need.
#ifndef SPYR_SETTINGS_UTF_H
#define SPYR_SETTINGS_UTF_H

#include <stddef.h>
#include <stdint.h>

#include "platform/TextView.h"

#ifndef SPYR_FREESTANDING
#include <string>
#include <vector>
#endif

namespace spyr {

// True when every byte sequence is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(TextView bytes);

inline constexpr size_t kNotUtf16 = static_cast<size_t>(-1);

// Writes the UTF-8 form of `count` UTF-16 code units to `out`, which has room
// for 3 * count bytes; returns its length, or kNotUtf16 on an unpaired
// surrogate.
size_t Utf16ToUtf8(const uint16_t* units, size_t count, char* out);

// The same for raw UTF-16 bytes of either order, `out` with room for 3 / 2 of
// their count; an odd trailing byte or an unpaired surrogate gives kNotUtf16.
size_t Utf16BytesToUtf8(TextView bytes, bool bigEndian, char* out);

#ifndef SPYR_FREESTANDING
// For hosts, on the standard library's strings (not in the plug-in).

// Appends the UTF-8 form of `count` UTF-16 code units. False, with `out`
// unspecified, on an unpaired surrogate.
bool AppendUtf16AsUtf8(const uint16_t* units, size_t count, std::string& out);

// The same for raw UTF-16 bytes of either order; an odd trailing byte or an
// unpaired surrogate gives false.
bool AppendUtf16BytesAsUtf8(TextView bytes, bool bigEndian, std::string& out);

// Appends the UTF-16 code units of UTF-8 text; false when it is not valid
// UTF-8.
bool AppendUtf8AsUtf16(TextView utf8, std::vector<uint16_t>& out);
#endif

}  // namespace spyr

#endif
