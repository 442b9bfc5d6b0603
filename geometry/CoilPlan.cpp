#include "geometry/CoilPlan.h"

#include <stdint.h>

#include "geometry/ARSet.h"
#include "geometry/Clamp.h"
#include "geometry/Pi.h"
#include "settings/Int32.h"

namespace spyr {
namespace {

double Radius(int32_t d) { return d / 2.0 / 128.0; }
double Height(int32_t h) { return (128.0 - h) / 128.0; }

}  // namespace

void PlanCoil(ShapeSettingsRecord& s, CoilPlan& plan) {
    ARSet(s.CoilAR, s.ProfileCount, s.RowCount);
    ClampSettings(s);
    plan.rDemtTop = Radius(s.DemtTop);
    plan.rDemtBtm = Radius(s.DemtBtm);
    plan.rWidthTop = Radius(s.WidthTop);
    plan.rWidthBtm = Radius(s.WidthBtm);
    plan.zTop = Height(s.ZPosTop);
    plan.zBtm = Height(s.ZPosBtm);

    const int nv = s.RowCount;
    const double twoCw = WrapTwice(s.Clockwize);
    const double coils = s.TotalCoils;
    plan.caps = !s.isCylinder;
    const int last = plan.last = plan.caps ? nv - 5 : nv - 1;
    plan.vStart = plan.caps ? 2 : 0;
    // An arranged coil of zero turns per row has no angle step: it stays at 0.
    const bool noTurn = s.ShapeArranged && coils == 0.0;
    // The angle of body row t is step * t (arranged) or sweep * t / L; the
    // bottom caps stand at the angle of row L.
    const double step = s.ShapeArranged && !noTurn ? twoCw * kPi / coils : 0.0;  // one turn / TotalCoils
    const double sweep = twoCw * kPi * coils;
    plan.aEnd = !plan.caps || noTurn ? 0.0 : s.ShapeArranged ? step * last : sweep;
    // Plain loops over arrays: the divisions by L then run two at a time.
    if (last == 0) {
        // A single body row between caps: it takes the top end.
        plan.angle[0] = 0.0;
        plan.rHelix[0] = plan.rDemtTop;
        plan.rTube[0] = plan.rWidthTop;
        plan.height[0] = plan.zTop;
        return;
    }
    const double rDemtTop = plan.rDemtTop, rDemtBtm = plan.rDemtBtm;
    const double rWidthTop = plan.rWidthTop, rWidthBtm = plan.rWidthBtm;
    const double zTop = plan.zTop, zBtm = plan.zBtm;
    for (int t = 0; t <= last; ++t) {
        plan.rHelix[t] = Interpolate(rDemtTop, rDemtBtm, t, last);
        plan.rTube[t] = Interpolate(rWidthTop, rWidthBtm, t, last);
        plan.height[t] = Interpolate(zTop, zBtm, t, last);
    }
    if (noTurn) {
        for (int t = 0; t <= last; ++t) plan.angle[t] = 0.0;
    } else if (s.ShapeArranged) {
        for (int t = 0; t <= last; ++t) plan.angle[t] = step * t;
    } else {
        for (int t = 0; t <= last; ++t) plan.angle[t] = sweep * t / last;
    }
}

}  // namespace spyr
