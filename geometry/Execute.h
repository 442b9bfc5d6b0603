#ifndef SPYR_GEOMETRY_EXECUTE_H
#define SPYR_GEOMETRY_EXECUTE_H

#include "geometry/uPass.h"

namespace spyr {

// Generates the coil described by ShapeSettings into `record`: header, then
// grid entries [u][v] for u < ProfileCount, v < RowCount, nothing else.
// Leaves the resolution and the clamped diameters and heights in
// ShapeSettings. Allocates nothing.
void Execute(PassRecord& record);

}  // namespace spyr

#endif
