#include "mesh/SpringFacts.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "geometry/CoilPlan.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"

namespace spyr_mesh {
namespace {

using spyr::AxialSectionPoint;
using spyr::CoilPlan;
using spyr::Dbl2D;
using spyr::Interpolate;
using spyr::ProfileBuffer;

// Some point of each body row's section on either side of the axis. Only the
// rows the mesh has are asked: between them its faces are flat.
bool CrossesAxis(const CoilPlan& plan, double cw, const ProfileBuffer& profile, int points) {
    for (int t = 0; t <= plan.last; ++t) {
        bool inside = false, beyond = false;
        for (int u = 0; u < points; ++u) {
            const double x = AxialSectionPoint(cw, plan.rHelix[t], plan.rTube[t], plan.height[t], profile[u]).x;
            inside = inside || x > 0;
            beyond = beyond || x < 0;
        }
        if (inside && beyond) return true;
    }
    return false;
}

// The body's section at t, which need not be a whole row.
void SectionAt(const CoilPlan& plan, double cw, const ProfileBuffer& profile, int points, double t, Dbl2D* out) {
    const double helix = Interpolate(plan.rDemtTop, plan.rDemtBtm, t, plan.last);
    const double tube = Interpolate(plan.rWidthTop, plan.rWidthBtm, t, plan.last);
    const double z = Interpolate(plan.zTop, plan.zBtm, t, plan.last);
    for (int u = 0; u < points; ++u) out[u] = AxialSectionPoint(cw, helix, tube, z, profile[u]);
}

// Two scaled copies of the convex profile overlap unless one of its edge
// normals separates them (separating axes).
bool Overlap(const Dbl2D* a, const Dbl2D* b, const ProfileBuffer& profile, int points) {
    for (int u = 0; u < points; ++u) {
        const Dbl2D p = profile[u], q = profile[u + 1];
        const double nx = p.y - q.y, ny = q.x - p.x;
        if (nx == 0 && ny == 0) continue;
        double minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
        for (int k = 0; k < points; ++k) {
            const double da = a[k].x * nx + a[k].y * ny, db = b[k].x * nx + b[k].y * ny;
            minA = std::min(minA, da);
            maxA = std::max(maxA, da);
            minB = std::min(minB, db);
            maxB = std::max(maxB, db);
        }
        if (maxA <= minB || maxB <= minA) return false;
    }
    return true;
}

// Sections one turn apart, t and t + perTurn, in the plane through the axis
// they share. Centres, radii and heights are linear in t, so the offset
// between the two is the same all along, and while the tube radius keeps
// its sign every separating condition eases towards the wider end: the
// pairs at the two ends decide. Where the radius changes sign, the
// conditions for a pair that straddles the change do not depend on t, and
// one such pair decides for them all.
bool TurnsOverlap(const CoilPlan& plan, double cw, const ProfileBuffer& profile, int points, double perTurn) {
    const double lastStart = plan.last - perTurn;
    double starts[3] = {0, lastStart, 0};
    int n = 2;
    if ((plan.rWidthTop < 0) != (plan.rWidthBtm < 0) && plan.rWidthTop != 0 && plan.rWidthBtm != 0) {
        const double zero = plan.last * plan.rWidthTop / (plan.rWidthTop - plan.rWidthBtm);
        starts[n++] = std::clamp(zero - perTurn / 2, 0.0, lastStart);
    }
    Dbl2D a[SPYR_GRID_MAX], b[SPYR_GRID_MAX];
    for (int i = 0; i < n; ++i) {
        SectionAt(plan, cw, profile, points, starts[i], a);
        SectionAt(plan, cw, profile, points, starts[i] + perTurn, b);
        if (Overlap(a, b, profile, points)) return true;
    }
    return false;
}

// What rounding leaves of the difference between angles a and b, products
// of a few roundings each.
double AngleNoise(double a, double b) {
    return 16 * std::numeric_limits<double>::epsilon() * (1 + std::fabs(a) + std::fabs(b));
}

// Each body row less than half a turn past the last (rounding aside): the
// short way round from row to row is the helix's own way.
bool RowsFollowHelix(const CoilPlan& plan) {
    for (int t = 0; t < plan.last; ++t) {
        const double a = plan.angle[t], b = plan.angle[t + 1];
        if (!(std::fabs(b - a) < spyr::kPi - AngleNoise(a, b))) return false;
    }
    return true;
}

// The turns the body rows draw: each row's direction is where the
// generator's sine and cosine put it, and the faces reach the next row the
// short way round. Rows within a billionth of a radian of each other, or of
// opposite directions (joined across the axis, no way round at all), stand
// in one plane.
double DrawnTurns(const CoilPlan& plan) {
    constexpr double kOnePlane = 1e-9;
    auto direction = [](double a) { return std::atan2(std::sin(a), std::cos(a)); };
    double drawn = 0;
    for (int t = 0; t < plan.last; ++t) {
        double d = direction(plan.angle[t + 1]) - direction(plan.angle[t]);
        if (d > spyr::kPi) d -= 2 * spyr::kPi;
        if (d < -spyr::kPi) d += 2 * spyr::kPi;
        if (std::fabs(d) > kOnePlane && spyr::kPi - std::fabs(d) > kOnePlane) drawn += d;
    }
    return std::fabs(drawn) / (2 * spyr::kPi);
}

// Twice the farthest reach of an end's section from the axis.
double OuterDiameter(double cw, double helix, double tube, const ProfileBuffer& profile, int points) {
    double reach = 0;
    for (int u = 0; u < points; ++u) {
        reach = std::max(reach, std::fabs(AxialSectionPoint(cw, helix, tube, 0, profile[u]).x));
    }
    return 2 * reach;
}

// The highest and lowest heights of the grid's points, each as Execute
// computes it: a cap row's from its end's height and a share of its tube
// radius, a body row's from its own.
void GridHeights(const CoilPlan& plan, const ProfileBuffer& profile, int count, double& low, double& high) {
    low = INFINITY;
    high = -INFINITY;
    auto take = [&](double z) {
        low = std::min(low, z);
        high = std::max(high, z);
    };
    const double sTop = plan.rWidthTop / 2, sBtm = plan.rWidthBtm / 2;
    for (int u = 0; u < count; ++u) {
        const Dbl2D p = profile[u];
        if (plan.caps) {
            take(plan.zTop + 0.0 * p.y);
            take(plan.zTop + sTop * p.y);
            take(plan.zBtm + sBtm * p.y);
            take(plan.zBtm + 0.0 * p.y);
        }
        for (int t = 0; t <= plan.last; ++t) take(plan.rTube[t] * p.y + plan.height[t]);
    }
}

SpringFacts FactsOf(spyr::ShapeSettingsRecord s, const MeshStats* stats, double scale) {
    CoilPlan plan;
    spyr::PlanCoil(s, plan);
    ProfileBuffer profile;
    spyr::wiSet(s, profile);
    const int points = s.ProfileCount - 1;  // the last repeats the first
    const double cw = s.Clockwize;
    const double unit = scale > 0 ? scale : 1.0;

    SpringFacts f;
    f.wireTop = 2 * plan.rWidthTop * unit;
    f.wireBtm = 2 * plan.rWidthBtm * unit;
    f.coilTop = 2 * std::fabs(cw * plan.rDemtTop) * unit;
    f.coilBtm = 2 * std::fabs(cw * plan.rDemtBtm) * unit;
    f.outerTop = OuterDiameter(cw, plan.rDemtTop, plan.rWidthTop, profile, points) * unit;
    f.outerBtm = OuterDiameter(cw, plan.rDemtBtm, plan.rWidthBtm, profile, points) * unit;
    if (stats != nullptr) {
        f.freeHeight = stats->max.z - stats->min.z;
    } else {
        // As a scaled mesh measures it: each height scaled, then apart.
        double low = 0, high = 0;
        GridHeights(plan, profile, s.ProfileCount, low, high);
        f.freeHeight = high * unit - low * unit;
    }
    // The body's angle grows in proportion to t, from 0 at the top end.
    const int last = plan.last;
    const double rise = std::fabs(plan.height[last] - plan.height[0]);
    f.askedTurns = std::fabs(plan.angle[last]) / (2 * spyr::kPi);
    if (f.askedTurns > 0) f.askedPitch = rise / f.askedTurns * unit;
    f.rowStep = last > 0 ? std::fabs(plan.angle[1] - plan.angle[0]) / (2 * spyr::kPi) : 0;
    f.turns = f.askedTurns;
    f.rowsFollowHelix = RowsFollowHelix(plan);
    if (!f.rowsFollowHelix) f.turns = DrawnTurns(plan);
    if (f.turns > 0) {
        f.pitch = rise / f.turns * unit;
        f.rowsPerTurn = last / f.turns;
    }
    f.crossesAxis = f.turns > 0 && CrossesAxis(plan, cw, profile, points);
    f.turnsOverlap = f.turns >= 1 && TurnsOverlap(plan, cw, profile, points, f.rowsPerTurn);
    return f;
}

}  // namespace

std::string RowStepWords(double rowStep) {
    const std::string step = fmt::format("{:.3g}", rowStep);
    return "each row is " + step + (step == "1" ? " turn" : " turns") + " past the last";
}

std::string RowStepWords(const SpringFacts& facts) { return RowStepWords(facts.rowStep); }

SpringFacts RecordFacts(const MeshStats& stats) {
    SpringFacts f;
    f.wireTop = f.wireBtm = f.coilTop = f.coilBtm = NAN;
    f.turns = f.askedTurns = NAN;
    f.freeHeight = stats.max.z - stats.min.z;
    return f;
}

SpringFacts SpringFactsOf(const spyr::ShapeSettingsRecord& settings, const MeshStats& stats, double scale) {
    return FactsOf(settings, &stats, scale);
}

SpringFacts SettingsFacts(const spyr::ShapeSettingsRecord& settings, double scale) {
    return FactsOf(settings, nullptr, scale);
}

}  // namespace spyr_mesh
