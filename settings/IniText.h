// The text of a settings file: its bytes decoded by the encoding rules.
#ifndef SPYR_SETTINGS_INITEXT_H
#define SPYR_SETTINGS_INITEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace spyr {

enum class IniEncoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be };

// What the byte-order mark at the start of `bytes` says (UTF-8 without one).
IniEncoding DetectIniEncoding(std::string_view bytes);

// The length of that encoding's byte-order mark: 0, 2 or 3 bytes.
std::size_t IniMarkLength(IniEncoding encoding);

// A byte-order mark picks the encoding and is dropped: EF BB BF UTF-8,
// FF FE UTF-16LE, FE FF UTF-16BE; without one the bytes are UTF-8. Text that
// is not valid in its encoding gives an empty view: the whole file counts as
// empty. UTF-8 comes back as a view into `bytes`; UTF-16 is transcoded into
// `scratch`, which must outlive the view.
std::string_view DecodeIniText(std::string_view bytes, std::string& scratch);

}  // namespace spyr

#endif
