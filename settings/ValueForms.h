// The three value forms of a settings file: integer, flag, decimal number.
// Each takes the trimmed value text and either reads all of it or nothing;
// false means unreadable, and the caller keeps its default.
#ifndef SPYR_SETTINGS_VALUEFORMS_H
#define SPYR_SETTINGS_VALUEFORMS_H

#include <stdint.h>

#include "platform/TextView.h"

namespace spyr {

// [+|-] decimal digits within int32, or [+|-] ($|x|X|0x|0X) hex digits within
// 32 bits, taken as two's complement and then negated by a leading '-'.
bool ParseInteger(TextView text, int32_t& out);

// An integer as above; non-zero is true.
bool ParseFlag(TextView text, bool& out);

// [+|-] digits with at most one `separator` among them (at least one digit),
// then optionally (e|E) [+|-] digits. Correctly rounded; a value that is not
// finite as a double is unreadable.
bool ParseDecimal(TextView text, TextView separator, double& out);

}  // namespace spyr

#endif
