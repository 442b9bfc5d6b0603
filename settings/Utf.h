// Strict UTF-8 validation and UTF-16 to UTF-8 transcoding.
#ifndef SPYR_SETTINGS_UTF_H
#define SPYR_SETTINGS_UTF_H

#include <cstddef>
#include <string>
#include <string_view>

namespace spyr {

// True when every byte sequence is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of UTF-16 code units. False, with `out` unspecified,
// on an unpaired surrogate.
bool AppendUtf16AsUtf8(std::u16string_view units, std::string& out);

// The same for raw UTF-16 bytes of either order; an odd trailing byte or an
// unpaired surrogate gives false.
bool AppendUtf16BytesAsUtf8(std::string_view bytes, bool bigEndian, std::string& out);

}  // namespace spyr

#endif
