// Execute on parameter records set directly: resolution, clamps, the sweep,
// caps, turn direction and the arranged mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "SameBits.h"
#include "geometry/ARSet.h"
#include "geometry/Clamp.h"
#include "geometry/CoilPlan.h"
#include "geometry/Execute.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"
#include "settings/ShapeSettings.h"

namespace spyr {
namespace {

class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = std::make_unique<SpyrPassRecord>();
        std::memset(record_.get(), 0xA5, sizeof(SpyrPassRecord));
        SetDefaultSettings(ShapeSettings);
    }
    ShapeSettingsRecord& s() { return ShapeSettings; }
    const SpyrPassRecord& Run() {
        Execute(*record_);
        return *record_;
    }
    const SpyrDbl3D& At(int u, int v) const { return record_->Grid[u][v]; }
    // 17 x 65 (L = 60): widths 40 -> 10, helix diameters 200 -> 100, 2.5 turns.
    void SetConicalCoil() {
        s().WidthTop = 40;
        s().WidthBtm = 10;
        s().DemtTop = 200;
        s().DemtBtm = 100;
        s().TotalCoils = 2.5f;
        s().CoilAR = 4;
    }

    std::unique_ptr<SpyrPassRecord> record_;
};

void ExpectPoint(const SpyrDbl3D& p, double x, double y, double z, double tol, const char* what) {
    EXPECT_NEAR(p.x, x, tol) << what;
    EXPECT_NEAR(p.y, y, tol) << what;
    EXPECT_NEAR(p.z, z, tol) << what;
}

TEST(ARSetTable, EveryResolution) {
    const struct {
        std::int32_t coilAR, nu, nv;
    } cases[] = {{0, 33, 33}, {1, 65, 17},  {2, 129, 9}, {3, 257, 5},         {4, 17, 65},        {5, 9, 129},
                 {6, 5, 257}, {-1, 33, 33}, {7, 33, 33}, {INT32_MIN, 33, 33}, {INT32_MAX, 33, 33}};
    for (const auto& c : cases) {
        std::int32_t nu = 0, nv = 0;
        ARSet(c.coilAR, nu, nv);
        EXPECT_EQ(nu, c.nu) << c.coilAR;
        EXPECT_EQ(nv, c.nv) << c.coilAR;
        EXPECT_EQ((nu - 1) * (nv - 1), 1024) << c.coilAR;
    }
}

TEST_F(Generator, DefaultCoil) {
    const SpyrPassRecord& r = Run();
    EXPECT_EQ(r.SurfaceKind, 0);
    EXPECT_EQ(r.ProfileCount, 33);
    EXPECT_EQ(r.RowCount, 33);
    EXPECT_EQ(s().ProfileCount, 33);
    EXPECT_EQ(s().RowCount, 33);
    EXPECT_EQ(s().ZPosTop, 10);
    EXPECT_EQ(s().ZPosBtm, 245);
    for (int u = 0; u < 33; ++u) {
        EXPECT_EQ(At(u, 0).x, 0.9140625);
        EXPECT_EQ(At(u, 0).y, 0.0);
        EXPECT_EQ(At(u, 0).z, 0.921875);
    }
    ExpectPoint(At(0, 1), 0.9140625, 0, 0.8828125, 0, "half-radius ring, lowest point");
    ExpectPoint(At(0, 2), 0.9140625, 0, 0.84375, 1e-15, "first body row, lowest point");
    // The body ends after exactly four turns, back where it started.
    ExpectPoint(At(0, 32), 0.9140625, 0, -0.9140625, 1e-13, "bottom centre");
    ExpectPoint(At(0, 30), 0.9140625, 0, -0.9140625 - 20 / 256.0, 1e-13, "last body row");
}

TEST_F(Generator, SeamRepeatsFirstPointInEveryRow) {
    for (std::int32_t coilAR = 0; coilAR <= 6; ++coilAR) {
        for (bool cylinder : {false, true}) {
            SetDefaultSettings(s());
            s().CoilAR = coilAR;
            s().isCylinder = cylinder;
            const SpyrPassRecord& r = Run();
            for (int v = 0; v < r.RowCount; ++v) {
                EXPECT_TRUE(SameBits(&At(0, v), &At(r.ProfileCount - 1, v))) << "CoilAR " << coilAR << " row " << v;
            }
        }
    }
}

// A conical coil, 17 x 65 (L = 60): widths 40 -> 10, helix diameters
// 200 -> 100, 2.5 turns. The heights clamp to 20 and 250, so z runs from
// 0.84375 to -0.953125. Points worked out by hand at the ends and half-way,
// where the angle is 0, 2.5 pi and 5 pi.
TEST_F(Generator, ConicalCoilAtItsEndsAndHalfWay) {
    SetConicalCoil();
    Run();
    const struct {
        int u, v;
        double x, y, z;
        const char* what;
    } points[] = {
        {0, 2, 0.78125, 0, 0.6875, "top body row, lowest point"},
        {4, 2, 0.625, 0, 0.84375, "top body row, towards the axis"},
        {0, 32, 0, 0.5859375, -0.15234375, "half-way, lowest point"},
        {4, 32, 0, 0.48828125, -0.0546875, "half-way, towards the axis"},
        {8, 32, 0, 0.5859375, 0.04296875, "half-way, highest point"},
        {0, 62, -0.390625, 0, -0.9921875, "bottom body row, lowest point"},
        {4, 62, -0.3515625, 0, -0.953125, "bottom body row, towards the axis"},
        {0, 64, -0.390625, 0, -0.953125, "bottom centre"},
    };
    for (const auto& p : points) ExpectPoint(At(p.u, p.v), p.x, p.y, p.z, 1e-15, p.what);
}

// The same coil's body rows, as properties: each row is a circle standing in
// the plane of the axis and its radial direction; its centre lies on the
// helix, whose radius, height and angle change by the same step from row to
// row, and so does the tube's radius.
TEST_F(Generator, BodyRowsAreCirclesOnTheHelix) {
    SetConicalCoil();
    const SpyrPassRecord& r = Run();
    const int rows = r.RowCount - 4;
    std::vector<double> radius(rows), helix(rows), height(rows), angle(rows);
    for (int t = 0; t < rows; ++t) {
        const SpyrDbl3D &lo = At(0, t + 2), &hi = At(8, t + 2);  // opposite points of the circle
        const double cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2, cz = (lo.z + hi.z) / 2;
        radius[t] = std::hypot(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z) / 2;
        helix[t] = std::hypot(cx, cy);
        height[t] = cz;
        angle[t] = std::atan2(cy, cx);
        for (int u = 0; u < r.ProfileCount; ++u) {
            const SpyrDbl3D& p = At(u, t + 2);
            const double dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
            EXPECT_NEAR(-dx * std::sin(angle[t]) + dy * std::cos(angle[t]), 0, 4e-15) << "row " << t << " tilts";
            EXPECT_NEAR(std::hypot(dx, dy, dz), radius[t], 4e-15) << "row " << t << " point " << u;
        }
    }
    const double turn = 2 * kPi * 2.5 / (rows - 1);
    for (int t = 1; t + 1 < rows; ++t) {
        EXPECT_NEAR(radius[t + 1] - 2 * radius[t] + radius[t - 1], 0, 4e-15) << t;
        EXPECT_NEAR(helix[t + 1] - 2 * helix[t] + helix[t - 1], 0, 4e-15) << t;
        EXPECT_NEAR(height[t + 1] - 2 * height[t] + height[t - 1], 0, 4e-15) << t;
        EXPECT_NEAR(std::remainder(angle[t + 1] - angle[t] - turn, 2 * kPi), 0, 1e-12) << t;
    }
}

TEST_F(Generator, Clamps) {
    const struct {
        const char* what;
        std::int32_t widthTop, widthBtm, demtTop, demtBtm, zTop, zBtm;
        std::int32_t wantDemtTop, wantDemtBtm, wantZTop, wantZBtm;
    } cases[] = {
        {"defaults", 20, 20, 234, 234, 0, 255, 234, 234, 10, 245},
        {"wide top", 60, 20, 250, 234, 30, 200, 194, 234, 30, 200},
        {"diameter within bound", 60, 20, 194, 100, 30, 200, 194, 100, 30, 200},
        {"top too high", 20, 20, 10, 10, 3, 200, 10, 10, 10, 200},
        {"bottom too high", 20, 30, 10, 10, 50, 4, 10, 10, 50, 15},
        {"top too low", 20, 20, 10, 10, 250, 100, 10, 10, 245, 100},
        {"21 rounds to 10", 21, 20, 10, 10, 0, 100, 10, 10, 10, 100},
        {"23 rounds to 12", 23, 20, 10, 10, 0, 100, 10, 10, 12, 100},
        {"negative width -3 rounds to -2", -3, 20, 10, 10, -100, 100, 10, 10, -2, 100},
        {"upper bound wins when crossed", 400, 20, 10, 10, 0, 100, -146, 10, 55, 100},
        {"extreme width wraps defined", INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0,
         static_cast<std::int32_t>(254u + 0x80000000u), static_cast<std::int32_t>(254u - 0x7FFFFFFFu), 0,
         static_cast<std::int32_t>(255u - 1073741824u)},
    };
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        s().WidthTop = c.widthTop;
        s().WidthBtm = c.widthBtm;
        s().DemtTop = c.demtTop;
        s().DemtBtm = c.demtBtm;
        s().ZPosTop = c.zTop;
        s().ZPosBtm = c.zBtm;
        Run();
        EXPECT_EQ(s().DemtTop, c.wantDemtTop) << c.what;
        EXPECT_EQ(s().DemtBtm, c.wantDemtBtm) << c.what;
        EXPECT_EQ(s().ZPosTop, c.wantZTop) << c.what;
        EXPECT_EQ(s().ZPosBtm, c.wantZBtm) << c.what;
        EXPECT_EQ(At(0, 0).z, (128.0 - c.wantZTop) / 128) << c.what;
        // Clamped once is clamped: a host may take a record the generator
        // has clamped for the settings it was handed.
        ShapeSettingsRecord again = s();
        ClampSettings(again);
        EXPECT_TRUE(SameBits(&again, &s())) << c.what;
    }
}

TEST_F(Generator, TurnDirection) {
    SetDefaultSettings(s());
    Run();
    const auto referenceCopy = std::make_unique<SpyrPassRecord>(*record_);
    const SpyrPassRecord& reference = *referenceCopy;
    const struct { std::int32_t clockwize; } cases[] = {{-1}, {2}, {0}, {-3}};
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        s().Clockwize = c.clockwize;
        const SpyrPassRecord& r = Run();
        const double rTop = 234 / 256.0;
        EXPECT_EQ(At(5, 0).x, c.clockwize * rTop) << c.clockwize;  // row 0 sits at cw * rDemtTop
        // The helix centre line: the mean of the lowest and the highest
        // profile point. Four turns over 28 body steps is a seventh of a turn
        // (times Clockwize) a step: every seventh row is back at angle 0, and
        // the steps are equal chords of one circle.
        auto centre = [&](int t) {
            const SpyrDbl3D &lo = At(0, t + 2), &hi = At(16, t + 2);
            return std::make_pair((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
        };
        const double rHelix = 234 / 256.0;
        const double chord = std::hypot(centre(1).first - centre(0).first, centre(1).second - centre(0).second);
        // Seen from above, a positive Clockwize turns counter-clockwise, a
        // negative one (mirrored) clockwise.
        const double turn = centre(0).first * centre(1).second - centre(0).second * centre(1).first;
        if (c.clockwize != 0) {
            EXPECT_EQ(turn > 0, c.clockwize > 0) << c.clockwize;
        }
        for (int t = 0; t <= 28; ++t) {
            const auto [x, y] = centre(t);
            EXPECT_NEAR(std::hypot(x, y), std::abs(c.clockwize) * rHelix, 1e-12) << c.clockwize << " row " << t;
            if (t % 7 == 0) {
                EXPECT_NEAR(x, c.clockwize * rHelix, 1e-12) << c.clockwize << " whole turns at row " << t;
                EXPECT_NEAR(y, 0.0, 1e-12) << c.clockwize << " whole turns at row " << t;
            }
            if (t > 0) {
                const auto [px, py] = centre(t - 1);
                EXPECT_NEAR(std::hypot(x - px, y - py), chord, 1e-12) << c.clockwize << " equal steps, row " << t;
            }
            const SpyrDbl3D& refLo = reference.Grid[0][t + 2];
            const SpyrDbl3D& lo = At(0, t + 2);
            if (c.clockwize == -1) {
                EXPECT_NEAR(lo.x, -refLo.x, 1e-12) << "mirror in x = 0, row " << t;
                EXPECT_NEAR(lo.y, refLo.y, 1e-12) << "mirror in x = 0, row " << t;
                EXPECT_EQ(lo.z, refLo.z);
                // Profile x = -1 (point 8) lies away from the axis now.
                const SpyrDbl3D& side = At(8, t + 2);
                EXPECT_GT(std::hypot(side.x, side.y), std::hypot(x, y));
            }
            if (c.clockwize == 0) {
                for (int u = 0; u < r.ProfileCount; ++u) EXPECT_EQ(At(u, t + 2).y, 0.0);
            }
        }
    }
}

// A helix of no radius puts the cap centres on the axis, at a zero signed
// by Clockwize; the cap rows' x then carries the sum of that zero and the
// profile's: negative only where both are, as the full formula adds them.
TEST_F(Generator, CapRowsOnTheAxisKeepTheSignedZeros) {
    const struct {
        const char* what;
        std::int32_t clockwize;
        bool negativeCentre;
    } cases[] = {{"turned the other way: -0", -1, true}, {"turned the usual way: +0", 1, false}};
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        s().DemtTop = s().DemtBtm = 0;
        s().Clockwize = c.clockwize;
        const SpyrPassRecord& r = Run();
        ProfileBuffer profile;
        wiSet(s(), profile);
        int negative = 0;
        for (int u = 0; u < r.ProfileCount; ++u) {
            const bool want = c.negativeCentre && std::signbit(profile[u].x);
            negative += want;
            // Four whole turns: the bottom end stands at angle 0 again.
            for (int v : {0, r.RowCount - 1}) {
                ASSERT_EQ(At(u, v).x, 0.0) << c.what;
                EXPECT_EQ(std::signbit(At(u, v).x), want) << c.what << " point " << u << " row " << v;
            }
        }
        EXPECT_TRUE(!c.negativeCentre || (negative > 0 && negative < r.ProfileCount)) << "both signs occur";
    }
}

TEST_F(Generator, NoTurnsStaysInOnePlane) {
    const struct {
        const char* what;
        bool arranged;
        float coils;
    } cases[] = {
        {"zero coils", false, 0.0f}, {"arranged zero coils", true, 0.0f}, {"arranged negative zero", true, -0.0f}};
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        s().ShapeArranged = c.arranged;
        s().TotalCoils = c.coils;
        s().Clockwize = -1;
        const SpyrPassRecord& r = Run();
        for (int v = 0; v < r.RowCount; ++v) {
            for (int u = 0; u < r.ProfileCount; ++u) {
                EXPECT_EQ(At(u, v).y, 0.0) << c.what << " row " << v;
                EXPECT_TRUE(std::isfinite(At(u, v).x)) << c.what;
            }
        }
        EXPECT_NEAR(At(0, 10).x, -234 / 256.0, 1e-15) << c.what;  // centres at cw * R
    }
}

TEST_F(Generator, ArrangedRowsAdvanceByOneTurnOverTotalCoils) {
    for (std::int32_t coilAR : {0, 4, 6}) {
        SetDefaultSettings(s());
        s().ShapeArranged = true;
        s().CoilAR = coilAR;
        const SpyrPassRecord& r = Run();
        // Four rows a turn: row t stands at t quarter turns, whatever the rows.
        const double r0 = 234 / 256.0;
        const double quarter[4][2] = {{r0, 0}, {0, r0}, {-r0, 0}, {0, -r0}};
        const int last = r.RowCount - 5;
        for (int t = 0; t <= last; ++t) {
            const SpyrDbl3D& p = At(0, t + 2);  // profile x = 0: the helix centre
            EXPECT_NEAR(p.x, quarter[t % 4][0], 1e-9) << "row " << t;
            EXPECT_NEAR(p.y, quarter[t % 4][1], 1e-9) << "row " << t;
        }
        // The bottom cap follows the last body row.
        EXPECT_NEAR(At(0, r.RowCount - 1).x, quarter[last % 4][0], 1e-9);
        EXPECT_NEAR(At(0, r.RowCount - 1).y, quarter[last % 4][1], 1e-9);
    }
}

TEST_F(Generator, CylinderHasOnlyBodyRows) {
    s().isCylinder = true;
    const SpyrPassRecord& r = Run();
    EXPECT_EQ(r.SurfaceKind, 3);
    const double zTop = (128 - 10) / 128.0, zBtm = (128 - 245) / 128.0;
    const double w = 20 / 256.0;
    ExpectPoint(At(0, 0), 234 / 256.0, 0, zTop - w, 1e-15, "row 0 is the first body row");
    ExpectPoint(At(0, 32), 234 / 256.0, 0, zBtm - w, 1e-13, "row 32 is the last body row");
    // Half-way, after two turns; profile point 8 (x = -1) faces the axis.
    ExpectPoint(At(8, 16), 234 / 256.0 - w, 0, (zTop + zBtm) / 2, 1e-13, "half-way, two turns");
}

TEST_F(Generator, SingleBodyRowTakesTheTopEnd) {
    s().CoilAR = 3;  // 257 x 5: two caps each side, one body row
    s().WidthBtm = 60;
    s().DemtBtm = 100;
    const SpyrPassRecord& r = Run();
    ASSERT_EQ(r.RowCount, 5);
    // The top end's full ring: twice as far from the top centre (row 0) as
    // the half-radius cap ring (row 1), in the plane y = 0.
    for (int u = 0; u < r.ProfileCount; ++u) {
        const SpyrDbl3D &centre = At(u, 0), &half = At(u, 1);
        ExpectPoint(At(u, 2), centre.x + 2 * (half.x - centre.x), 0, centre.z + 2 * (half.z - centre.z), 1e-15,
                    "body row at the top end");
        EXPECT_TRUE(std::isfinite(At(u, 3).x) && std::isfinite(At(u, 4).z));
    }
    ExpectPoint(At(0, 2), 234 / 256.0, 0, (128 - 10) / 128.0 - 20 / 256.0, 1e-15, "its lowest point");
}

// The plan's axial section, turned to the row's angle, is the point Execute
// writes: hosts that read the plan see the coil the generator makes.
TEST_F(Generator, PlanSectionTurnedToTheRowIsTheGridPoint) {
    const struct {
        const char* what;
        std::int32_t clockwize, shapeNum;
        bool arranged, cylinder;
        float coils;
    } cases[] = {
        {"conical", 1, 0, false, false, 2.5f},
        {"the other way, triangle", -1, 1, false, false, 2.5f},
        {"twice round, arranged", 2, 0, true, false, 7.0f},
        {"cylinder, octagon", -3, 6, false, true, 1.5f},
    };
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        SetConicalCoil();
        s().Clockwize = c.clockwize;
        s().ShapeNum = c.shapeNum;
        s().ShapeArranged = c.arranged;
        s().isCylinder = c.cylinder;
        s().TotalCoils = c.coils;
        ShapeSettingsRecord planned = s();
        CoilPlan plan;
        PlanCoil(planned, plan);
        ProfileBuffer profile;
        wiSet(planned, profile);
        Run();
        EXPECT_TRUE(SameBits(&planned, &s())) << c.what << ": the same clamps and grid";
        for (int t = 0; t <= plan.last; ++t) {
            const double ca = std::cos(plan.angle[t]), sa = std::sin(plan.angle[t]);
            for (int u = 0; u < s().ProfileCount; ++u) {
                const Dbl2D q =
                    AxialSectionPoint(c.clockwize, plan.rHelix[t], plan.rTube[t], plan.height[t], profile[u]);
                ExpectPoint(At(u, plan.vStart + t), ca * q.x, sa * q.x, q.y, 1e-14, c.what);
            }
        }
    }
}

TEST_F(Generator, ExtremeSettingsStayFinite) {
    const std::int32_t extremes[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    for (std::int32_t e : extremes) {
        for (bool arranged : {false, true}) {
            SetDefaultSettings(s());
            s().WidthTop = s().WidthBtm = s().DemtTop = s().DemtBtm = e;
            s().ZPosTop = s().ZPosBtm = s().Clockwize = e;
            s().ShapeArranged = arranged;
            s().TotalCoils = arranged ? 1e-45f : 3.4e38f;
            const SpyrPassRecord& r = Run();
            for (int v = 0; v < r.RowCount; ++v) {
                for (int u = 0; u < r.ProfileCount; ++u) {
                    const SpyrDbl3D& p = At(u, v);
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                        << e << " arranged " << arranged << " at " << u << "," << v;
                }
            }
        }
    }
}

}  // namespace
}  // namespace spyr
