/*
 * Splits an INI text into sections and keys in one pass, then answers look-ups on the result.
 * Parse appends each key it accepts to one flat vector, and each section records where its run
 * there starts and how long it is; Find scans the sections, then that run. Names and values are
 * views, so the text must stay alive and unchanged. A pointer from Find is good only until the
 * next Parse or Clear.
 */
#include "settings/IniTable.h"

#include <algorithm>
#include <cstring>

namespace spyr {
namespace {

// Compared as unsigned because plain char may be signed: UTF-8 bytes from 0x80 up would then be
// negative and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Index of the first CR or LF at or after `i`, or `n`.
std::size_t LineEnd(const char* p, std::size_t i, std::size_t n) {
    while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
    return i;
}

}  // namespace

void IniTable::Clear() {
    sections_.clear();
    entries_.clear();
}

void IniTable::Parse(std::string_view text) {
    Clear();
    // Room for every entry and section at once: neither can outnumber the
    // lines, nor the '=' or '[' that they need.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                                       std::count(text.begin(), text.end(), '\r')) + 1;
    entries_.reserve(std::min(lines, static_cast<std::size_t>(std::count(text.begin(), text.end(), '='))));
    sections_.reserve(std::min(lines, static_cast<std::size_t>(std::count(text.begin(), text.end(), '['))));
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Line ends are blanks too, so this also skips empty lines.
        while (i < n && IsBlank(p[i])) ++i;
        if (i == n) break;
        const std::size_t begin = i;
        const std::size_t end = LineEnd(p, i, n);
        // Set before any continue, so that the next round starts at the line end and skips it as a
        // blank; CR LF needs no case of its own.
        i = end;
        if (p[begin] == ';') continue;
        const std::string_view line = Trim(std::string_view(p + begin, end - begin));
        // A line such as "[a] x" fails the last test and goes on as a key line, leaving the
        // earlier section open.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({Trim(line.substr(1, line.size() - 2)),
                                 entries_.size(), 0});
            continue;
        }
        if (sections_.empty()) continue;
        const void* eq = std::memchr(line.data(), '=', line.size());
        if (eq == nullptr) continue;
        // "a=b=c" gives at = 1: key "a", value "b=c".
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(eq) - line.data());
        entries_.push_back({Trim(line.substr(0, at)), Trim(line.substr(at + 1))});
        // Keys go only to the newest section, so its run in entries_ has no gaps.
        ++sections_.back().entryCount;
    }
}

const std::string_view* IniTable::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!EqualsIgnoreCase(s.name, section)) continue;
        for (std::size_t k = 0; k < s.entryCount; ++k) {
            const Entry& e = entries_[s.firstEntry + k];
            if (EqualsIgnoreCase(e.key, key)) return &e.value;
        }
        return nullptr;  // later sections of the same name are never searched
    }
    return nullptr;
}

}  // namespace spyr
