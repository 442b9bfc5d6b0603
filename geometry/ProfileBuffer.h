// The unit cross-section of one generation.
#ifndef SPYR_GEOMETRY_PROFILEBUFFER_H
#define SPYR_GEOMETRY_PROFILEBUFFER_H

#include "spyr.h"

namespace spyr {

// A point of the cross-section in its own plane: x along the helix's radial
// direction, y along the coil's axis.
struct Dbl2D {
    double x;
    double y;
};

// Entries 0 .. ProfileCount - 1, the last repeating the first; a fixed array
// in Execute's frame, never on the heap.
using ProfileBuffer = Dbl2D[SPYR_GRID_MAX];

}  // namespace spyr

#endif
