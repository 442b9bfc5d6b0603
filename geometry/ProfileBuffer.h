// The unit cross-section of one generation.
#ifndef SPYR_GEOMETRY_PROFILEBUFFER_H
#define SPYR_GEOMETRY_PROFILEBUFFER_H

#include "geometry/uDbl3D.h"
#include "spyr.h"

namespace spyr {

// Entries 0 .. ProfileCount - 1, the last repeating the first; a fixed array
// in Execute's frame, never on the heap.
using ProfileBuffer = Dbl2D[SPYR_GRID_MAX];

}  // namespace spyr

#endif
