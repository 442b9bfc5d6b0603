#include "settings/IniLines.h"

#include <cstring>

namespace spyr {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::size_t Find(std::string_view text, std::size_t from, char c) {
    const void* at = std::memchr(text.data() + from, c, text.size() - from);
    return at == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

}  // namespace

std::size_t IniLineReader::LineEnd(std::size_t from) {
    if (!crKnown_ || nextCr_ < from) {
        nextCr_ = Find(text_, from, '\r');
        crKnown_ = true;
    }
    if (!lfKnown_ || nextLf_ < from) {
        nextLf_ = Find(text_, from, '\n');
        lfKnown_ = true;
    }
    return nextCr_ < nextLf_ ? nextCr_ : nextLf_;
}

bool IniLineReader::Next(IniLine& line) {
    const char* p = text_.data();
    const std::size_t n = text_.size();
    while (pos_ < n) {
        // Line ends are blanks too, so this also passes empty lines.
        while (pos_ < n && IsBlank(p[pos_])) ++pos_;
        if (pos_ == n) break;
        const std::size_t begin = pos_;
        const std::size_t end = LineEnd(begin);
        pos_ = end;
        if (pos_ < n) pos_ += (p[pos_] == '\r' && pos_ + 1 < n && p[pos_ + 1] == '\n') ? 2 : 1;
        if (p[begin] == ';') continue;
        std::size_t last = end;
        while (IsBlank(p[last - 1])) --last;  // p[begin] is not blank
        line.text = text_.substr(begin, last - begin);
        line.end = pos_;
        return true;
    }
    return false;
}

bool IsSectionHeader(std::string_view line, std::string_view& name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = Trim(line.substr(1, line.size() - 2));
    return true;
}

bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t at = line.find('=');
    if (at == std::string_view::npos) return false;
    key = Trim(line.substr(0, at));
    value = Trim(line.substr(at + 1));
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace spyr
