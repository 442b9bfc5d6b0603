#ifndef SPYR_GEOMETRY_ARSET_H
#define SPYR_GEOMETRY_ARSET_H

#include <stdint.h>

namespace spyr {

// Resolution selector to grid size: 0 and anything outside 1..6 give 33 x 33;
// 1..3 widen the profile, 4..6 lengthen the coil. Always 1024 quads.
void ARSet(int32_t coilAR, int32_t& profileCount, int32_t& rowCount);

}  // namespace spyr

#endif
