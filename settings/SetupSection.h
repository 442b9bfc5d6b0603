// Section "Setup" of a settings file: the fourteen keys the loader reads,
// found in one pass over the text.
//
// Look-up rules: the section is found by name without regard to case, and
// only the first section of that name is searched (keys that appear only in a
// later one are never found); in it, a key is found without regard to case
// and its first occurrence wins, readable or not.
#ifndef SPYR_SETTINGS_SETUPSECTION_H
#define SPYR_SETTINGS_SETUPSECTION_H

#include <stddef.h>

#include "platform/TextView.h"

#include "settings/SetupKeys.h"

namespace spyr {

// The raw, trimmed value text of each key as the file gives it, or not found.
// Views point into the text that was read.
struct SetupValues {
    TextView text[kSetupKeyCount];
    bool found[kSetupKeyCount];
};

// Reads the keys of the first "Setup" section of decoded text (IniText.h).
void ReadSetupValues(TextView text, SetupValues& values);

// Offset just past the line end of the first "Setup" header, where a line put
// in front of every key of the section wins; npos without such a section.
size_t SetupHeaderEnd(TextView text);

}  // namespace spyr

#endif
