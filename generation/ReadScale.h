// The scale a host is given: millimetres per model unit.
#ifndef SPYR_GENERATION_READSCALE_H
#define SPYR_GENERATION_READSCALE_H

#include <string_view>

namespace spyr_generation {

// Reads a scale: a decimal number in the settings file's form with
// `separator`, positive and finite. False leaves `scale` as it was.
bool ReadScale(std::string_view text, std::string_view separator, double& scale);

}  // namespace spyr_generation

#endif
