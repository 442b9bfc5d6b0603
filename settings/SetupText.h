// A clean settings file: section [Setup] with every key on a line of its own,
// written so that the loader reads back exactly the values it was given.
#ifndef SPYR_SETTINGS_SETUPTEXT_H
#define SPYR_SETTINGS_SETUPTEXT_H

#include <string>
#include <string_view>

#include "settings/SetupKeys.h"

namespace spyr {

// `values` holds one number per key, as ReadKeyValue gives it (TotalCoils in
// tenths). Decimal numbers are written with `separator`, the one the reader
// will use, in the fewest digits that read back to the same double. Empty
// when a value is not one its key can read (an integer outside int32 or not
// whole, a flag other than 0 or 1, a decimal whose tenth is not a finite
// float) or the separator is not usable.
std::string WriteSetupText(const double (&values)[kSetupKeyCount], std::string_view separator);

// One key's value as WriteSetupText writes it after "Key="; empty when the
// key cannot hold it.
std::string WriteKeyValue(SetupKey key, double value, std::string_view separator);

// A decimal number in the settings file's form with `separator`, in the
// fewest digits that read back to `value`; empty when it is not finite or
// the separator is not usable. A caller that knows that no form of fewer
// than `fewestDigits` significant digits reads back (from a shortest
// formatter) saves the tries below it; the text is the same.
std::string WriteDecimal(double value, std::string_view separator, int fewestDigits = 1);

// A separator that numbers can be written with and read back: one for which
// CheckSeparator finds no fault.
bool UsableSeparator(std::string_view separator);

}  // namespace spyr

#endif
