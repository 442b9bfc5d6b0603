// The unit cross-section: a circle, or a regular polygon of 3 to 8 corners.
#ifndef SPYR_GEOMETRY_WISET_H
#define SPYR_GEOMETRY_WISET_H

#include <stdint.h>

#include "platform/TextView.h"

#include "geometry/ProfileBuffer.h"
#include "settings/ShapeSettings.h"

namespace spyr {

// Fills profile[0 .. s.ProfileCount - 1] from ShapeNum, ShapeRotated and
// ShapeCrystallized; the last entry repeats the first. s.ProfileCount must be
// one that ARSet gives (5, 9, 17, ..., 257): the polygon table has a row for
// those alone.
void wiSet(const ShapeSettingsRecord& s, ProfileBuffer& profile);

// The corners of the cross-section `shapeNum` selects: 0 for the circle
// (0 or less), 3 to 8 for a polygon; above 6 it stays the octagon, the
// largest the edge table knows.
int CornerCount(int32_t shapeNum);

// Its name: "circle", "triangle", "square", ... "octagon".
TextView CrossSectionName(int32_t shapeNum);

// The two branches, each filling entries 0 .. profileCount - 2.
void CircleProfile(int profileCount, ProfileBuffer& profile);
void PolygonProfile(int profileCount, int shapeNum, bool rotated, bool crystallized, ProfileBuffer& profile);

}  // namespace spyr

#endif
