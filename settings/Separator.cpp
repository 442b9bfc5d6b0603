/*
 * Decides whether a text can serve as the decimal separator and puts the faults into words.
 * CheckSeparator first tests the text as a whole, then decodes its one character and tests that
 * against the number characters, the noncharacters and finally the sorted range table. The first
 * fault found is the answer, so the order of the tests decides what is reported.
 */
#include "settings/Separator.h"

#include "settings/SeparatorTable.h"
#include "settings/Utf.h"

namespace spyr {
namespace {

// The characters ParseDecimal takes as part of a number.
bool PartOfNumber(char32_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'; }

// The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both match, as does the same
// pair in the other planes.
bool Noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Neighbours must differ strictly: a range that starts on the code point where the one before ends
// counts as an overlap.
constexpr bool SortedApart() {
    for (const SeparatorRange& r : kSeparatorRanges) {
        if (r.first > r.last) return false;
    }
    for (size_t i = 1; i < sizeof kSeparatorRanges / sizeof kSeparatorRanges[0]; ++i) {
        if (kSeparatorRanges[i - 1].last >= kSeparatorRanges[i].first) return false;
    }
    return true;
}
static_assert(SortedApart(), "the search below needs sorted ranges that do not overlap");

// The table's fault for `c`, or None where no range holds it.
SeparatorFault ByCategory(char32_t c) {
    constexpr size_t kCount = sizeof kSeparatorRanges / sizeof kSeparatorRanges[0];
    // The first range that ends at or after `c`.
    size_t lo = 0, hi = kCount;
    // Ranges before lo end before c, and those from hi on end at or after it; the loop stops when
    // the two meet.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (kSeparatorRanges[mid].last < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals kCount when c lies past the last range. Otherwise the range found may still start
    // after c, which means that c falls in a gap.
    return lo < kCount && kSeparatorRanges[lo].first <= c ? kSeparatorRanges[lo].fault : SeparatorFault::None;
}

}  // namespace

SeparatorFault CheckSeparator(TextView separator) {
    if (separator.empty()) return SeparatorFault::Empty;
    // Has to come before the decoding below, which trusts the lead byte for the length and does
    // not check the bytes after it.
    if (!IsValidUtf8(separator)) return SeparatorFault::NotUtf8;
    const auto* p = reinterpret_cast<const unsigned char*>(separator.data());
    const size_t length = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    // Valid text holds at least the whole first character, so a different size means that more
    // follows.
    if (separator.size() != length) return SeparatorFault::NotOneCharacter;
    // The shifted mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. For C2 B7 that is 2, and the loop makes it 2 << 6 | 0x37 = 0xB7.
    char32_t c = length == 1 ? p[0] : p[0] & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) c = c << 6 | (p[k] & 0x3Fu);
    // Tested before the table, so "5" is reported as PartOfNumber whatever range might hold it.
    if (PartOfNumber(c)) return SeparatorFault::PartOfNumber;
    if (Noncharacter(c)) return SeparatorFault::Noncharacter;
    return ByCategory(c);
}

SeparatorFaultName NameSeparatorFault(SeparatorFault fault) {
    switch (fault) {
        case SeparatorFault::None: return {"none", "usable"};
        case SeparatorFault::Empty: return {"empty", "empty"};
        case SeparatorFault::NotUtf8: return {"not-utf8", "not UTF-8 text"};
        case SeparatorFault::NotOneCharacter: return {"not-one-character", "more than one character"};
        case SeparatorFault::Control: return {"control", "a control character"};
        case SeparatorFault::Blank: return {"blank", "a blank or line break"};
        case SeparatorFault::Format: return {"format", "an invisible format character"};
        case SeparatorFault::Combining: return {"combining", "a combining mark"};
        case SeparatorFault::Digit: return {"digit", "a digit"};
        case SeparatorFault::PartOfNumber: return {"part-of-number", "a digit, sign or exponent letter of a number"};
        case SeparatorFault::Noncharacter: return {"noncharacter", "a noncharacter"};
        case SeparatorFault::Unassigned: return {"unassigned", "an unassigned code point"};
    }
    return {"", ""};
}

}  // namespace spyr
