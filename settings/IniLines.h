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

#include <cstddef>
#include <string_view>

namespace spyr {

struct IniLine {
    std::string_view text;  // trimmed; never empty, never a comment
    std::size_t end;        // offset just past the line's end (CR LF counts once)
};

// Walks the lines that are not ignored, in file order.
class IniLineReader {
public:
    explicit IniLineReader(std::string_view text) : text_(text) {}
    bool Next(IniLine& line);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// True, with the trimmed name, when `line` is a section header.
bool IsSectionHeader(std::string_view line, std::string_view& name);

// True, with trimmed key and value, when `line` holds '='.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);

// An entry given on its own rather than in a file (spyr's --set, a host's
// value field): split and trimmed as above. False without '=', or when it
// would not keep to one line (a line break or NUL).
bool SplitLoneEntry(std::string_view text, std::string_view& key, std::string_view& value);

// Equality without regard to ASCII letter case.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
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
