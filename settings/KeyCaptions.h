// How a person is told about each key of section "Setup": a control's
// caption, one sentence of help, a useful slider range, the name of the
// value's form. Host side only: spyr's manual, the designer page and the
// Blender add-on show these; the plug-in does not link them.
#ifndef SPYR_SETTINGS_KEYCAPTIONS_H
#define SPYR_SETTINGS_KEYCAPTIONS_H

#include <cstdint>
#include <string_view>

#include "settings/SetupKeys.h"

namespace spyr {

struct KeyCaption {
    SetupKey key;
    std::string_view label;  // a control's caption
    std::string_view help;   // what the value means, one sentence
    // A useful range for a slider; the key itself takes any value of its form.
    std::int32_t sliderMin, sliderMax;
};

const KeyCaption& CaptionOf(SetupKey key);

// "decimal number", "integer" or "flag".
std::string_view FormName(ValueForm form);

}  // namespace spyr

#endif
