// The line rules of a settings file, applied to text already decoded to
// UTF-8:
//  1. CR LF, LF and a lone CR each end a line.
//  2. Lines are trimmed of leading and trailing characters U+0020 and below.
//  3. Empty lines and lines starting with ';' are ignored; ';' is the only
//     comment marker, and only at the start of a line.
//  4. "[name]" (first character '[', last ']') opens a section; the name is
//     trimmed again and may be empty.
//  5. Any other line belongs to the section opened last (lines before the
//     first header belong to none). "key = value" splits at the first '=';
//     both sides are trimmed. A line without '=' defines nothing.
//  6. Quotes mean nothing.
// Names compare without regard to the case of ASCII letters.
#ifndef SPYR_SETTINGS_INILINES_H
#define SPYR_SETTINGS_INILINES_H

#include <stddef.h>

#include "platform/TextView.h"

#ifndef SPYR_FREESTANDING
#include <string_view>
#endif

namespace spyr {

struct IniLine {
    TextView text;  // trimmed; never empty, never a comment
    size_t end;     // offset just past the line's end (CR LF counts once)
};

// Walks the lines that are not ignored, in file order.
class IniLineReader {
public:
    explicit IniLineReader(TextView text) : text_(text) {}
    bool Next(IniLine& line);

private:
    TextView text_;
    size_t pos_ = 0;
};

// True, with the trimmed name, when `line` is a section header.
bool IsSectionHeader(TextView line, TextView& name);

// True, with trimmed key and value, when `line` holds '='.
bool SplitEntry(TextView line, TextView& key, TextView& value);

// An entry given on its own rather than in a file (spyr's --set, a host's
// value field): split and trimmed as above. False without '=', or when it
// would not keep to one line (a line break or NUL).
bool SplitLoneEntry(TextView text, TextView& key, TextView& value);

#ifndef SPYR_FREESTANDING
// The same for hosts that keep std::string_view.
inline bool IsSectionHeader(TextView line, std::string_view& name) {
    TextView n;
    if (!IsSectionHeader(line, n)) return false;
    name = n;
    return true;
}
inline bool SplitEntry(TextView line, std::string_view& key, std::string_view& value) {
    TextView k, v;
    if (!SplitEntry(line, k, v)) return false;
    key = k;
    value = v;
    return true;
}
inline bool SplitLoneEntry(TextView text, std::string_view& key, std::string_view& value) {
    TextView k, v;
    if (!SplitLoneEntry(text, k, v)) return false;
    key = k;
    value = v;
    return true;
}
#endif

// Equality without regard to ASCII letter case.
inline bool SameName(TextView a, TextView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Setting bit 5 lower-cases a letter; only letters may differ in it.
        const unsigned x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        const unsigned lx = x | 0x20u;
        if ((x ^ y) != 0x20u || lx < 'a' || lx > 'z') return false;
    }
    return true;
}

}  // namespace spyr

#endif
