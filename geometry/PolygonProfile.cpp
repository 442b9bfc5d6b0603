#include "platform/Maths.h"

#include "geometry/EdgeCountTable.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"

namespace spyr {
namespace {

// log2(profileCount - 1) - 2 for the seven resolutions.
int TableLevel(int profileCount) {
    int level = 0;
    while ((4 << level) < profileCount - 1) ++level;
    return level;
}

}  // namespace

// Corner 0 is the lowest point (turned back by half a corner when rotated);
// corners run the same way as the circle. Corner k is computed, not copied,
// so the last edge ends where the formula puts it.
void PolygonProfile(int profileCount, int shapeNum, bool rotated, bool crystallized, ProfileBuffer& profile) {
    const int corners = CornerCount(shapeNum);
    const int32_t* counts = EdgeCountTable[TableLevel(profileCount)][corners - 3];
    const double offset = rotated ? kPi / corners : 0.0;
    auto corner = [&](int j) {
        const double angle = 2.0 * kPi * j / corners - offset;
        return Dbl2D{-Sin(angle), -Cos(angle)};
    };

    int i = 0;
    Dbl2D from = corner(0);
    for (int j = 0; j < corners; ++j) {
        const Dbl2D to = corner(j + 1);
        const int n = counts[j];
        if (crystallized) {
            for (int w = 0; w < n; ++w) profile[i++] = w == 0 ? from : to;
        } else {
            for (int w = 0; w < n; ++w) {
                profile[i++] = {((n - w) * from.x + w * to.x) / n, ((n - w) * from.y + w * to.y) / n};
            }
        }
        from = to;
    }
}

}  // namespace spyr
