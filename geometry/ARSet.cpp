/*
 * Looks up the profile size by selector and derives the row count from it.
 */
#include "geometry/ARSet.h"

namespace spyr {

void ARSet(int32_t coilAR, int32_t& profileCount, int32_t& rowCount) {
    static constexpr int32_t kProfileCounts[7] = {33, 65, 129, 257, 17, 9, 5};
    profileCount = (coilAR >= 0 && coilAR <= 6) ? kProfileCounts[coilAR] : 33;
    // Exact, since each size less one divides 1024: 257 gives 1024 / 256 + 1 = 5.
    rowCount = 1024 / (profileCount - 1) + 1;
}

}  // namespace spyr
