#include "geometry/wiSet.h"

#include <cassert>

namespace spyr {

void wiSet(const ShapeSettingsRecord& s, ProfileBuffer& profile) {
    assert(s.ProfileCount >= 5 && s.ProfileCount <= SPYR_GRID_MAX &&
           ((s.ProfileCount - 1) & (s.ProfileCount - 2)) == 0 && "ProfileCount comes from ARSet");
    if (s.ShapeNum <= 0) {
        CircleProfile(s.ProfileCount, profile);
    } else {
        PolygonProfile(s.ProfileCount, s.ShapeNum, s.ShapeRotated, s.ShapeCrystallized, profile);
    }
    profile[s.ProfileCount - 1] = profile[0];
}

}  // namespace spyr
