/*
 * Fills the unit cross-section through the circle or the polygon routine, then closes it.
 * CornerCount decides both the shape and its name, so the two agree.
 */
#include "geometry/wiSet.h"

#include "platform/Assert.h"

namespace spyr {

int CornerCount(int32_t shapeNum) {
    if (shapeNum <= 0) return 0;
    return (shapeNum > 6 ? 6 : shapeNum) + 2;
}

TextView CrossSectionName(int32_t shapeNum) {
    static constexpr TextView kNames[] = {"triangle", "square", "pentagon", "hexagon", "heptagon", "octagon"};
    const int corners = CornerCount(shapeNum);
    return corners == 0 ? "circle" : kNames[corners - 3];
}

void wiSet(const ShapeSettingsRecord& s, ProfileBuffer& profile) {
    // The bit test holds when ProfileCount - 1 is a power of two: 33 gives 32 & 31 = 0.
    SPYR_ASSERT(s.ProfileCount >= 5 && s.ProfileCount <= SPYR_GRID_MAX &&
                ((s.ProfileCount - 1) & (s.ProfileCount - 2)) == 0 && "ProfileCount comes from ARSet");
    if (CornerCount(s.ShapeNum) == 0) {
        CircleProfile(s.ProfileCount, profile);
    } else {
        PolygonProfile(s.ProfileCount, s.ShapeNum, s.ShapeRotated, s.ShapeCrystallized, profile);
    }
    // Copied, not computed, so that the outline closes without a rounding gap.
    profile[s.ProfileCount - 1] = profile[0];
}

}  // namespace spyr
