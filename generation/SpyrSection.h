// Spyr's own section of a settings file, [Spyr], beside the plug-in's
// [Setup]. The plug-in reads [Setup] alone and never sees it; the hosts keep
// in it what the fourteen keys cannot say: the scale, in millimetres per
// model unit, so that a file opened in spyr, the page or the add-on makes
// the coil at the size it was saved at.
#ifndef SPYR_GENERATION_SPYRSECTION_H
#define SPYR_GENERATION_SPYRSECTION_H

#include <string>
#include <string_view>

namespace spyr_generation {

inline constexpr std::string_view kSpyrSection = "Spyr";
inline constexpr std::string_view kScaleKey = "Scale";

// The Scale value's text in decoded settings text (spyr::DecodeIniText), by
// the plug-in's own look-up rules: the first section named Spyr and the
// first Scale in it, names without regard to case, lines trimmed. False
// when there is none.
bool FindSpyrScale(std::string_view text, std::string_view& value);

// "[Spyr]\nScale=16\n", the scale written with `separator` in the fewest
// digits that read back; empty when `scale` is not positive and finite or
// the separator is not usable.
std::string SpyrSectionText(double scale, std::string_view separator);

}  // namespace spyr_generation

#endif
