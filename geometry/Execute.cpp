#include "geometry/Execute.h"

#include "platform/Maths.h"

#include "geometry/CoilPlan.h"
#include "geometry/wiSet.h"
#include "settings/ShapeSettings.h"

namespace spyr {

void Execute(PassRecord& record) {
    ShapeSettingsRecord& s = ShapeSettings;
    CoilPlan plan;
    PlanCoil(s, plan);
    const int nu = s.ProfileCount;
    const int nv = s.RowCount;

    record.SurfaceKind = s.isCylinder ? SPYR_SURFACE_KIND_CYLINDER : SPYR_SURFACE_KIND_CAPPED;
    record.ProfileCount = nu;
    record.RowCount = nv;

    ProfileBuffer profile;
    wiSet(s, profile);

    const double cw = s.Clockwize;
    const bool caps = plan.caps;
    const int last = plan.last;
    const double rDemtTop = plan.rDemtTop, rDemtBtm = plan.rDemtBtm;
    const double zTop = plan.zTop, zBtm = plan.zBtm;

    // The body's rows first: one angle, centre, tube radius and height each.
    struct Row {
        double ca, sa;  // cos and sin of the row's angle
        double ox, oy;  // Clockwize times the helix centre
        double w, z;    // tube radius and height
    };
    Row rows[SPYR_GRID_MAX];
    for (int t = 0; t <= last; ++t) {
        const double ca = Cos(plan.angle[t]), sa = Sin(plan.angle[t]);
        rows[t] = {ca, sa, cw * (ca * plan.rHelix[t]), cw * (sa * plan.rHelix[t]), plan.rTube[t], plan.height[t]};
    }

    const double caEnd = Cos(plan.aEnd), saEnd = Sin(plan.aEnd);
    const double oxEnd = cw * (caEnd * rDemtBtm), oyEnd = cw * (saEnd * rDemtBtm);
    const double sTop = plan.rWidthTop / 2, sBtm = plan.rWidthBtm / 2;

    // Then the grid one profile point at a time: Grid[u] is contiguous in v.
    for (int u = 0; u < nu; ++u) {
        const Dbl2D p = profile[u];
        Dbl3D* column = record.Grid[u];
        if (caps) {
            // Row 0 collapses to the tube's centre, row 1 is half the radius.
            // The products with 0.0 stay: they carry the profile's signed
            // zeros into the sums, so every bit matches the full formula.
            column[0] = {cw * rDemtTop + 0.0 * p.x, 0.0, zTop + 0.0 * p.y};
            column[1] = {cw * rDemtTop + sTop * p.x, 0.0, zTop + sTop * p.y};
        }
        Dbl3D* body = column + plan.vStart;
        auto bodyPoint = [&](int t) {
            const Row& r = rows[t];
            const double q = r.w * p.x;
            body[t] = {r.ca * q + r.ox, r.sa * q + r.oy, r.w * p.y + r.z};
        };
        // Two rows a step: the loop is short and its overhead shows.
        int t = 0;
        for (; t + 1 <= last; t += 2) {
            bodyPoint(t);
            bodyPoint(t + 1);
        }
        if (t == last) bodyPoint(t);
        if (caps) {
            column[nv - 2] = {caEnd * sBtm * p.x + oxEnd, saEnd * sBtm * p.x + oyEnd, zBtm + sBtm * p.y};
            column[nv - 1] = {caEnd * 0.0 * p.x + oxEnd, saEnd * 0.0 * p.x + oyEnd, zBtm + 0.0 * p.y};
        }
    }
}

}  // namespace spyr
