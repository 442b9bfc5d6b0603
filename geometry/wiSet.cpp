#include "geometry/wiSet.h"

namespace spyr {

void wiSet(const ShapeSettingsRecord& s, ProfileBuffer& profile) {
    if (s.ShapeNum <= 0) {
        CircleProfile(s.ProfileCount, profile);
    } else {
        PolygonProfile(s.ProfileCount, s.ShapeNum, s.ShapeRotated, s.ShapeCrystallized, profile);
    }
    profile[s.ProfileCount - 1] = profile[0];
}

}  // namespace spyr
