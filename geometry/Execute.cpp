#include "geometry/Execute.h"

#include <cmath>
#include <cstdint>

#include "geometry/ARSet.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"
#include "settings/Int32.h"
#include "settings/ShapeSettings.h"

namespace spyr {
namespace {

// width / 2 rounded to the nearest integer, a tie to the even neighbour.
std::int32_t HalfRoundedToEven(std::int32_t width) {
    const std::int64_t w = width;
    const std::int64_t low = (w - (w & 1)) / 2;  // floor(w / 2)
    if ((w & 1) == 0 || (low & 1) == 0) return static_cast<std::int32_t>(low);
    return static_cast<std::int32_t>(low + 1);
}

void ClampDiameter(std::int32_t width, std::int32_t& diameter) {
    const std::int32_t limit = WrapSub(254, width);
    if (limit < diameter) diameter = limit;
}

// The lower bound first, so the upper one wins when they cross.
void ClampHeight(std::int32_t width, std::int32_t& z) {
    const std::int32_t h = HalfRoundedToEven(width);
    if (z < h) z = h;
    const std::int32_t upper = WrapSub(255, h);
    if (upper < z) z = upper;
}

double Radius(std::int32_t d) { return d / 2.0 / 128.0; }
double Height(std::int32_t h) { return (128.0 - h) / 128.0; }

}  // namespace

void Execute(SpyrPassRecord& record) {
    ShapeSettingsRecord& s = ShapeSettings;
    ARSet(s.CoilAR, s.ProfileCount, s.RowCount);
    const int nu = s.ProfileCount;
    const int nv = s.RowCount;

    record.SurfaceKind = s.isCylinder ? SPYR_SURFACE_KIND_CYLINDER : SPYR_SURFACE_KIND_CAPPED;
    record.ProfileCount = nu;
    record.RowCount = nv;

    ClampDiameter(s.WidthTop, s.DemtTop);
    ClampDiameter(s.WidthBtm, s.DemtBtm);
    ClampHeight(s.WidthTop, s.ZPosTop);
    ClampHeight(s.WidthBtm, s.ZPosBtm);

    const double rDemtTop = Radius(s.DemtTop), rDemtBtm = Radius(s.DemtBtm);
    const double rWidthTop = Radius(s.WidthTop), rWidthBtm = Radius(s.WidthBtm);
    const double zTop = Height(s.ZPosTop), zBtm = Height(s.ZPosBtm);

    ProfileBuffer profile;
    wiSet(s, profile);

    const double cw = s.Clockwize;
    const double twoCw = WrapTwice(s.Clockwize);
    const double coils = s.TotalCoils;
    const bool caps = !s.isCylinder;

    // The body's rows first: one angle, centre, tube radius and height each.
    struct Row {
        double ca, sa;  // cos and sin of the row's angle
        double ox, oy;  // Clockwize times the helix centre
        double w, z;    // tube radius and height
    };
    Row rows[SPYR_GRID_MAX];
    const int last = caps ? nv - 5 : nv - 1;  // L: body rows span t = 0..L
    const int vStart = caps ? 2 : 0;
    // An arranged coil of zero turns per row has no angle step: it stays at 0.
    const bool noTurn = s.ShapeArranged && coils == 0.0;
    // The angle of body row t is step * t (arranged) or sweep * t / L; the
    // bottom caps stand at the angle of row L.
    const double step = s.ShapeArranged && !noTurn ? twoCw * kPi / coils : 0.0;  // one turn / TotalCoils
    const double sweep = twoCw * kPi * coils;
    const double aEnd = !caps || noTurn ? 0.0 : s.ShapeArranged ? step * last : sweep;
    // Angle and interpolations first, in plain loops over arrays: the
    // divisions by L then run two at a time.
    double angle[SPYR_GRID_MAX], rHelix[SPYR_GRID_MAX], rTube[SPYR_GRID_MAX], height[SPYR_GRID_MAX];
    if (last == 0) {
        // A single body row between caps: it takes the top end.
        angle[0] = 0.0;
        rHelix[0] = rDemtTop;
        rTube[0] = rWidthTop;
        height[0] = zTop;
    } else {
        for (int t = 0; t <= last; ++t) {
            rHelix[t] = ((last - t) * rDemtTop + t * rDemtBtm) / last;
            rTube[t] = ((last - t) * rWidthTop + t * rWidthBtm) / last;
            height[t] = ((last - t) * zTop + t * zBtm) / last;
        }
        if (noTurn) {
            for (int t = 0; t <= last; ++t) angle[t] = 0.0;
        } else if (s.ShapeArranged) {
            for (int t = 0; t <= last; ++t) angle[t] = step * t;
        } else {
            for (int t = 0; t <= last; ++t) angle[t] = sweep * t / last;
        }
    }
    for (int t = 0; t <= last; ++t) {
        const double ca = std::cos(angle[t]), sa = std::sin(angle[t]);
        rows[t] = {ca, sa, cw * (ca * rHelix[t]), cw * (sa * rHelix[t]), rTube[t], height[t]};
    }

    const double caEnd = std::cos(aEnd), saEnd = std::sin(aEnd);
    const double oxEnd = cw * (caEnd * rDemtBtm), oyEnd = cw * (saEnd * rDemtBtm);
    const double sTop = rWidthTop / 2, sBtm = rWidthBtm / 2;

    // Then the grid one profile point at a time: Grid[u] is contiguous in v.
    for (int u = 0; u < nu; ++u) {
        const Dbl2D p = profile[u];
        SpyrDbl3D* column = record.Grid[u];
        if (caps) {
            // Row 0 collapses to the tube's centre, row 1 is half the radius.
            // The products with 0.0 stay: they carry the profile's signed
            // zeros into the sums, so every bit matches the full formula.
            column[0] = {cw * rDemtTop + 0.0 * p.x, 0.0, zTop + 0.0 * p.y};
            column[1] = {cw * rDemtTop + sTop * p.x, 0.0, zTop + sTop * p.y};
        }
        SpyrDbl3D* body = column + vStart;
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
