#include "geometry/Execute.h"

#include <cmath>
#include <cstdint>

#include "geometry/ARSet.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"
#include "settings/ShapeSettings.h"

namespace spyr {
namespace {

// int32 arithmetic with defined wrap-around, as the record's integer
// parameters call for.
std::int32_t Int32FromBits(std::uint32_t bits) {
    if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
    return static_cast<std::int32_t>(bits - 0x80000000u) + INT32_MIN;
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return Int32FromBits(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapTwice(std::int32_t a) {
    return Int32FromBits(static_cast<std::uint32_t>(a) * 2u);
}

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

void Execute(PassRecord& record) {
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
    auto& grid = record.Grid;

    if (!s.isCylinder) {
        for (int c = 0; c <= 1; ++c) {
            const double r = rWidthTop / 2 * c;
            for (int u = 0; u < nu; ++u) {
                grid[u][c] = {cw * rDemtTop + r * profile[u].x, 0.0, zTop + r * profile[u].y};
            }
        }
    }

    const int last = s.isCylinder ? nv - 1 : nv - 5;  // L: body rows span t = 0..L
    const int vStart = s.isCylinder ? 0 : 2;
    // An arranged coil of zero turns per row has no angle step: it stays at 0.
    const bool noTurn = s.ShapeArranged && coils == 0.0;
    auto bodyAngle = [&](int t) {
        if (noTurn) return 0.0;
        return s.ShapeArranged ? twoCw * kPi / coils * t : twoCw * kPi * coils * t / last;
    };
    for (int t = 0; t <= last; ++t) {
        double a, rHelix, rTube, z;
        if (last == 0) {
            // A single body row between caps: it takes the top end.
            a = 0.0;
            rHelix = rDemtTop;
            rTube = rWidthTop;
            z = zTop;
        } else {
            a = bodyAngle(t);
            rHelix = ((last - t) * rDemtTop + t * rDemtBtm) / last;
            rTube = ((last - t) * rWidthTop + t * rWidthBtm) / last;
            z = ((last - t) * zTop + t * zBtm) / last;
        }
        const double ca = std::cos(a), sa = std::sin(a);
        const double cx = ca * rHelix, cy = sa * rHelix;
        const int v = vStart + t;
        for (int u = 0; u < nu; ++u) {
            const double q = rTube * profile[u].x;
            grid[u][v] = {ca * q + cw * cx, sa * q + cw * cy, rTube * profile[u].y + z};
        }
    }

    if (!s.isCylinder) {
        double aEnd;
        if (noTurn) aEnd = 0.0;
        else aEnd = s.ShapeArranged ? twoCw * kPi / coils * last : twoCw * kPi * coils;
        const double ca = std::cos(aEnd), sa = std::sin(aEnd);
        const double cx = ca * rDemtBtm, cy = sa * rDemtBtm;
        for (int c = 0; c <= 1; ++c) {
            const double r = rWidthBtm / 2 * c;
            const int v = nv - 1 - c;
            for (int u = 0; u < nu; ++u) {
                grid[u][v] = {ca * r * profile[u].x + cw * cx, sa * r * profile[u].x + cw * cy,
                              zBtm + r * profile[u].y};
            }
        }
    }
}

}  // namespace spyr
