// The host's exchange record: SpyrPassRecord, whose layout (header fields and
// the 257 x 257 grid of SpyrDbl3D at offset 432, u stride 6168 bytes) is fixed
// and checked at compile time in the public header.
#ifndef SPYR_GEOMETRY_UPASS_H
#define SPYR_GEOMETRY_UPASS_H

#include "geometry/uDbl3D.h"
#include "spyr.h"

#endif
