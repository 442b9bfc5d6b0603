// The host's exchange record that Execute fills: the public header's
// SpyrPassRecord, whose layout (header fields, then the 257 x 257 Grid of
// Dbl3D at offset 432, u stride 6168 bytes) is checked at compile time there.
#ifndef SPYR_GEOMETRY_UPASS_H
#define SPYR_GEOMETRY_UPASS_H

#include "geometry/uDbl3D.h"
#include "spyr.h"

namespace spyr {

using PassRecord = SpyrPassRecord;

}  // namespace spyr

#endif
