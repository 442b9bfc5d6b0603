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
    std::size_t LineEnd(std::size_t from);

    std::string_view text_;
    std::size_t pos_ = 0;
    // Where the next CR and LF lie, each found once: a file of lone CRs must
    // not send the LF search to the end of the text on every line.
    std::size_t nextCr_ = 0, nextLf_ = 0;
    bool crKnown_ = false, lfKnown_ = false;
};

// True, with the trimmed name, when `line` is a section header.
bool IsSectionHeader(std::string_view line, std::string_view& name);

// True, with trimmed key and value, when `line` holds '='.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);

// Equality without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace spyr

#endif
