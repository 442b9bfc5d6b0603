// Whether text may be the decimal separator that settings files are read
// and written with, and if not, why.
#ifndef SPYR_SETTINGS_SEPARATOR_H
#define SPYR_SETTINGS_SEPARATOR_H

#include <stdint.h>

#include "platform/TextView.h"

namespace spyr {

// A separator is one UTF-8 character that the decimal reader can tell from
// a number and that a person reads as a mark between its digits. New faults
// go at the end.
enum class SeparatorFault : uint8_t {
    None,
    Empty,
    NotUtf8,
    NotOneCharacter,
    Control,       // Cc, but for the blanks below
    Blank,         // Zs, Zl, Zp, and tab to carriage return, which the line rules strip
    Format,        // Cf: invisible (U+200B, U+FEFF)
    Combining,     // Mn, Mc, Me: joins the digit before it
    Digit,         // Nd of any script but ASCII: "4٣5" reads as 435
    PartOfNumber,  // an ASCII digit, sign or exponent letter, which the reader takes as one
    Noncharacter,  // U+FDD0..U+FDEF and the last two of each plane
    Unassigned,    // no character in the Unicode version of SeparatorTable.h
};

inline constexpr SeparatorFault kLastSeparatorFault = SeparatorFault::Unassigned;

// None, or why not: the text's faults (empty, not UTF-8, more than one
// character) come before its character's.
SeparatorFault CheckSeparator(TextView separator);

struct SeparatorFaultName {
    const char* code;    // "control": lower case and hyphens, never changed
    const char* phrase;  // "a control character": reads after "the separator is"
};

// Both "" for a number that names no fault.
SeparatorFaultName NameSeparatorFault(SeparatorFault fault);

}  // namespace spyr

#endif
