// The text of a settings file: its bytes decoded by the encoding rules.
#ifndef SPYR_SETTINGS_INITEXT_H
#define SPYR_SETTINGS_INITEXT_H

#include <stddef.h>

#include "platform/Buffer.h"
#include "platform/TextView.h"

#ifndef SPYR_FREESTANDING
#include <string>
#include <string_view>
#endif

namespace spyr {

enum class IniEncoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be };

// What the byte-order mark at the start of `bytes` says (UTF-8 without one).
IniEncoding DetectIniEncoding(TextView bytes);

// The length of that encoding's byte-order mark: 0, 2 or 3 bytes.
size_t IniMarkLength(IniEncoding encoding);

// A byte-order mark picks the encoding and is dropped: EF BB BF UTF-8,
// FF FE UTF-16LE, FE FF UTF-16BE; without one the bytes are UTF-8. Text that
// is not valid in its encoding gives an empty `text`: the whole file counts
// as empty. UTF-8 comes back as a view into `bytes`; UTF-16 is transcoded
// into `scratch`, which must outlive the view. False, with nothing decoded,
// when memory for that runs out.
bool DecodeIniText(TextView bytes, Buffer& scratch, TextView& text);

#ifndef SPYR_FREESTANDING
// The same for hosts, into a std::string (which throws when memory runs out).
std::string_view DecodeIniText(TextView bytes, std::string& scratch);
#endif

}  // namespace spyr

#endif
