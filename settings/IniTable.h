// The in-memory table of an INI text: sections and their keys, in file order.
//
// Rules, applied to text already decoded to UTF-8:
//  1. CR LF, LF and a lone CR each end a line.
//  2. Lines are trimmed of leading and trailing characters U+0020 and below.
//  3. Empty lines and lines starting with ';' are ignored.
//  4. "[name]" (first char '[', last char ']') opens a section; the name is
//     trimmed again and may be empty.
//  5. Other lines belong to the section opened last (none before the first
//     header: ignored). "key = value" splits at the first '='; both sides are
//     trimmed. A line without '=' defines nothing.
//  6. Quotes mean nothing.
// Look-up ignores ASCII letter case; only the first section of a name and the
// first occurrence of a key in it are ever found.
#ifndef SPYR_SETTINGS_INITABLE_H
#define SPYR_SETTINGS_INITABLE_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace spyr {

class IniTable {
public:
    // Replaces the table with the sections and keys of `text`. The table keeps
    // views into `text`, which must outlive it.
    void Parse(std::string_view text);
    void Clear();

    // The value of `key` in the first section named `section`, or nullptr.
    const std::string_view* Find(std::string_view section, std::string_view key) const;

private:
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    struct Section {
        std::string_view name;
        std::size_t firstEntry;
        std::size_t entryCount;
    };
    std::vector<Section> sections_;
    std::vector<Entry> entries_;
};

}  // namespace spyr

#endif
