// A grid point: SpyrDbl3D, three doubles x, y, z with no gaps. It is defined
// with the record in the public header, the one definition that host and
// library share.
#ifndef SPYR_GEOMETRY_UDBL3D_H
#define SPYR_GEOMETRY_UDBL3D_H

#include "spyr.h"

#endif
