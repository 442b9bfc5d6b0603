#include "settings/IniLines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spyr {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

TextView Trim(TextView s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The first CR or LF at or after `i`, or `n`: one pass, sixteen bytes a step
// where SSE2 is there, since long comment runs are where a reader spends.
size_t LineEnd(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
    return i;
}

}  // namespace

bool IniLineReader::Next(IniLine& line) {
    const char* p = text_.data();
    const size_t n = text_.size();
    size_t pos = pos_;  // a local: char stores would otherwise reload the member
    while (pos < n) {
        // Line ends are blanks too, so this also passes empty lines.
        while (pos < n && IsBlank(p[pos])) ++pos;
        if (pos == n) break;
        const size_t begin = pos;
        const size_t end = LineEnd(p, begin, n);
        pos = end;
        if (pos < n) pos += (p[pos] == '\r' && pos + 1 < n && p[pos + 1] == '\n') ? 2 : 1;
        if (p[begin] == ';') continue;
        size_t last = end;
        while (IsBlank(p[last - 1])) --last;  // p[begin] is not blank
        line.text = text_.substr(begin, last - begin);
        line.end = pos;
        pos_ = pos;
        return true;
    }
    pos_ = pos;
    return false;
}

bool IsSectionHeader(TextView line, TextView& name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = Trim(line.substr(1, line.size() - 2));
    return true;
}

bool SplitEntry(TextView line, TextView& key, TextView& value) {
    const char* p = line.data();
    const size_t n = line.size();
    size_t at = 0;
    while (at < n && p[at] != '=') ++at;  // short lines: no call needed
    if (at == n) return false;
    key = Trim(line.substr(0, at));
    value = Trim(line.substr(at + 1));
    return true;
}

bool SplitLoneEntry(TextView text, TextView& key, TextView& value) {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return SplitEntry(text, key, value);
}

}  // namespace spyr
