// The decimal separator of the user's locale, the one accepted in decimal
// numbers of a settings file.
#ifndef SPYR_SETTINGS_DECIMALSEPARATOR_H
#define SPYR_SETTINGS_DECIMALSEPARATOR_H

#include "platform/TextView.h"

namespace spyr {

// Taken once, when the library is loaded, from LC_ALL, LC_NUMERIC or LANG
// without touching the process's global locale; "." if none can be had.
TextView LocaleDecimalSeparator();

}  // namespace spyr

#endif
