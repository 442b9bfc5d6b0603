// The generator's only limits on the settings: the helix diameter and the
// heights of the two ends, each bounded by its end's tube width.
#ifndef SPYR_GEOMETRY_CLAMP_H
#define SPYR_GEOMETRY_CLAMP_H

#include "settings/ShapeSettings.h"

namespace spyr {

// DemtTop and DemtBtm at most 254 - width; ZPosTop and ZPosBtm raised to
// width / 2 (rounded, ties to even), then lowered to 255 minus that, so the
// upper bound wins when they cross. Applying it again changes nothing.
void ClampSettings(ShapeSettingsRecord& s);

}  // namespace spyr

#endif
