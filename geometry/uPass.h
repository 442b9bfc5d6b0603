// The host's exchange record; its layout is fixed in the public header.
#ifndef SPYR_GEOMETRY_UPASS_H
#define SPYR_GEOMETRY_UPASS_H

#include "geometry/uDbl3D.h"
#include "spyr.h"

namespace spyr {

using PassRecord = SpyrPassRecord;

constexpr int kGridMax = SPYR_GRID_MAX;

// The unit cross-section of one generation: entries 0 .. ProfileCount - 1,
// the last repeating the first.
using ProfileBuffer = Dbl2D[kGridMax];

}  // namespace spyr

#endif
