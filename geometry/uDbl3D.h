// The generator's points. A grid point is the public header's SpyrDbl3D (three
// doubles, no gaps), the one definition that host and library share; a point
// of the cross-section has two coordinates in its own plane.
#ifndef SPYR_GEOMETRY_UDBL3D_H
#define SPYR_GEOMETRY_UDBL3D_H

#include "spyr.h"

namespace spyr {

using Dbl3D = SpyrDbl3D;

// x along the helix's radial direction, y along the coil's axis.
struct Dbl2D {
    double x;
    double y;
};

}  // namespace spyr

#endif
