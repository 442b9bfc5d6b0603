// Point types: grid points in model space, profile points in the
// cross-section's own plane (x radial, y along the coil's axis).
#ifndef SPYR_GEOMETRY_UDBL3D_H
#define SPYR_GEOMETRY_UDBL3D_H

#include "spyr.h"

namespace spyr {

using Dbl3D = SpyrDbl3D;

struct Dbl2D {
    double x;
    double y;
};

}  // namespace spyr

#endif
