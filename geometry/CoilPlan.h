// What the generator derives from the settings before it writes a point:
// the grid size, the clamps, the ends in model units, and per body row its
// angle, helix radius, tube radius and height. Execute builds the grid from
// it; a host that wants the coil's facts reads the same plan.
#ifndef SPYR_GEOMETRY_COILPLAN_H
#define SPYR_GEOMETRY_COILPLAN_H

#include "geometry/ProfileBuffer.h"
#include "settings/ShapeSettings.h"
#include "spyr.h"

namespace spyr {

struct CoilPlan {
    // The ends in model units: a width or diameter d is a radius of
    // d / 2 / 128, a height h is z = (128 - h) / 128.
    double rDemtTop, rDemtBtm;    // helix radius
    double rWidthTop, rWidthBtm;  // tube radius
    double zTop, zBtm;
    bool caps;  // two cap rows at each end (not isCylinder)
    int last;   // L: body rows t = 0..last, grid rows vStart + t
    int vStart;
    double aEnd;  // the bottom caps' angle
    double angle[SPYR_GRID_MAX];
    double rHelix[SPYR_GRID_MAX];
    double rTube[SPYR_GRID_MAX];
    double height[SPYR_GRID_MAX];
};

// Sets s.ProfileCount and s.RowCount (ARSet), clamps s (ClampSettings) and
// fills `plan` from the result. Allocates nothing.
void PlanCoil(ShapeSettingsRecord& s, CoilPlan& plan);

// A body row's interpolation between the two ends, also between rows
// (t need not be whole); last > 0.
inline double Interpolate(double top, double btm, double t, int last) { return ((last - t) * top + t * btm) / last; }

// Where profile point p of a body row lies in the row's plane through the
// axis, which Execute then turns to the row's angle: x is the distance from
// the axis along the row's radial direction (negative beyond the axis), y
// the height. `helix` and `tube` are the row's radii, `z` its height.
inline Dbl2D AxialSectionPoint(double clockwize, double helix, double tube, double z, Dbl2D p) {
    return {tube * p.x + clockwize * helix, tube * p.y + z};
}

}  // namespace spyr

#endif
