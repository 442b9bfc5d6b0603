// Execute on parameter records set directly: resolution, clamps, the sweep,
// caps, turn direction and the arranged mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "geometry/ARSet.h"
#include "geometry/Execute.h"
#include "settings/ShapeSettings.h"

namespace spyr {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = std::make_unique<PassRecord>();
        std::memset(record_.get(), 0xA5, sizeof(PassRecord));
        SetDefaultSettings(ShapeSettings);
    }
    ShapeSettingsRecord& s() { return ShapeSettings; }
    const PassRecord& Run() {
        Execute(*record_);
        return *record_;
    }
    const Dbl3D& At(int u, int v) const { return record_->Grid[u][v]; }

    std::unique_ptr<PassRecord> record_;
};

void ExpectPoint(const Dbl3D& p, double x, double y, double z, double tol, const char* what) {
    EXPECT_NEAR(p.x, x, tol) << what;
    EXPECT_NEAR(p.y, y, tol) << what;
    EXPECT_NEAR(p.z, z, tol) << what;
}

TEST(ARSetTable, EveryResolution) {
    const struct {
        std::int32_t coilAR, nu, nv;
    } cases[] = {{0, 33, 33}, {1, 65, 17},  {2, 129, 9},         {3, 257, 5},        {4, 17, 65},
                 {5, 9, 129}, {6, 5, 257},  {-1, 33, 33},        {7, 33, 33},        {INT32_MIN, 33, 33},
                 {INT32_MAX, 33, 33}};
    for (const auto& c : cases) {
        std::int32_t nu = 0, nv = 0;
        ARSet(c.coilAR, nu, nv);
        EXPECT_EQ(nu, c.nu) << c.coilAR;
        EXPECT_EQ(nv, c.nv) << c.coilAR;
        EXPECT_EQ((nu - 1) * (nv - 1), 1024) << c.coilAR;
    }
}

TEST_F(Generator, DefaultCoil) {
    const PassRecord& r = Run();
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
            const PassRecord& r = Run();
            for (int v = 0; v < r.RowCount; ++v) {
                EXPECT_EQ(std::memcmp(&At(0, v), &At(r.ProfileCount - 1, v), sizeof(Dbl3D)), 0)
                    << "CoilAR " << coilAR << " row " << v;
            }
        }
    }
}

// Each body row is the profile circle of radius W standing in the plane of
// the radial direction and the axis, centred on the helix.
TEST_F(Generator, BodyRowsAreCirclesAroundTheHelix) {
    s().WidthTop = 40;
    s().WidthBtm = 10;
    s().DemtTop = 200;
    s().DemtBtm = 100;
    s().TotalCoils = 2.5f;
    s().CoilAR = 4;
    const PassRecord& r = Run();
    const int last = r.RowCount - 5;
    for (int t = 0; t <= last; ++t) {
        const double a = 2 * kPi * 2.5 * t / last;
        const double w = ((last - t) * 40.0 / 256 + t * 10.0 / 256) / last;
        const double rHelix = ((last - t) * 200.0 / 256 + t * 100.0 / 256) / last;
        const double cx = std::cos(a) * rHelix, cy = std::sin(a) * rHelix;
        for (int u = 0; u < r.ProfileCount; ++u) {
            const Dbl3D& p = At(u, t + 2);
            const double dx = p.x - cx, dy = p.y - cy;
            const double radial = dx * std::cos(a) + dy * std::sin(a);
            const double tangent = -dx * std::sin(a) + dy * std::cos(a);
            EXPECT_NEAR(tangent, 0, 1e-12) << "row " << t;
            // Heights clamped to half the widths: 20 at the top, 255 - 5 at the bottom.
            const double z = ((last - t) * (128 - 20.0) / 128 + t * (128 - 250.0) / 128) / last;
            EXPECT_NEAR(std::hypot(radial, p.z - z), w, 1e-12) << "row " << t << " point " << u;
        }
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
         static_cast<std::int32_t>(254u + 0x80000000u) , static_cast<std::int32_t>(254u - 0x7FFFFFFFu),
         0, static_cast<std::int32_t>(255u - 1073741824u)},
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
    }
}

TEST_F(Generator, TurnDirection) {
    SetDefaultSettings(s());
    Run();
    const auto referenceCopy = std::make_unique<PassRecord>(*record_);
    const PassRecord& reference = *referenceCopy;
    const struct {
        std::int32_t clockwize;
    } cases[] = {{-1}, {2}, {0}, {-3}};
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        s().Clockwize = c.clockwize;
        const PassRecord& r = Run();
        const double rTop = 234 / 256.0;
        EXPECT_EQ(At(5, 0).x, c.clockwize * rTop) << c.clockwize;  // row 0 sits at cw * rDemtTop
        for (int t = 0; t <= 28; ++t) {
            // The helix centre line: the mean of the lowest and the highest profile point.
            const Dbl3D& lo = At(0, t + 2);
            const Dbl3D& hi = At(16, t + 2);
            const Dbl3D& refLo = reference.Grid[0][t + 2];
            const double a = 2.0 * c.clockwize * kPi * 4 * t / 28;
            const double rHelix = 234 / 256.0;
            EXPECT_NEAR((lo.x + hi.x) / 2, c.clockwize * std::cos(a) * rHelix, 1e-12) << c.clockwize;
            EXPECT_NEAR((lo.y + hi.y) / 2, c.clockwize * std::sin(a) * rHelix, 1e-12) << c.clockwize;
            if (c.clockwize == -1) {
                EXPECT_NEAR(lo.x, -refLo.x, 1e-12) << "mirror in x = 0, row " << t;
                EXPECT_NEAR(lo.y, refLo.y, 1e-12) << "mirror in x = 0, row " << t;
                EXPECT_EQ(lo.z, refLo.z);
                // Profile x = -1 (point 8) lies away from the axis now.
                const Dbl3D& side = At(8, t + 2);
                EXPECT_GT(std::hypot(side.x, side.y), std::hypot((lo.x + hi.x) / 2, (lo.y + hi.y) / 2));
            }
            if (c.clockwize == 0) {
                for (int u = 0; u < r.ProfileCount; ++u) EXPECT_EQ(At(u, t + 2).y, 0.0);
            }
        }
    }
}

TEST_F(Generator, NoTurnsStaysInOnePlane) {
    const struct {
        const char* what;
        bool arranged;
        float coils;
    } cases[] = {{"zero coils", false, 0.0f}, {"arranged zero coils", true, 0.0f},
                 {"arranged negative zero", true, -0.0f}};
    for (const auto& c : cases) {
        SetDefaultSettings(s());
        s().ShapeArranged = c.arranged;
        s().TotalCoils = c.coils;
        s().Clockwize = -1;
        const PassRecord& r = Run();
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
        const PassRecord& r = Run();
        const int last = r.RowCount - 5;
        for (int t = 0; t <= last; ++t) {
            const Dbl3D& p = At(0, t + 2);  // profile x = 0: the helix centre
            const double a = kPi / 2 * t;
            EXPECT_NEAR(p.x, std::cos(a) * 234 / 256.0, 1e-9) << "row " << t;
            EXPECT_NEAR(p.y, std::sin(a) * 234 / 256.0, 1e-9) << "row " << t;
        }
        // The bottom cap follows the last body row.
        EXPECT_NEAR(At(0, r.RowCount - 1).x, std::cos(kPi / 2 * last) * 234 / 256.0, 1e-9);
        EXPECT_NEAR(At(0, r.RowCount - 1).y, std::sin(kPi / 2 * last) * 234 / 256.0, 1e-9);
    }
}

TEST_F(Generator, CylinderHasOnlyBodyRows) {
    s().isCylinder = true;
    const PassRecord& r = Run();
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
    const PassRecord& r = Run();
    ASSERT_EQ(r.RowCount, 5);
    const double rTube = 20 / 256.0;
    for (int u = 0; u < r.ProfileCount; u += 16) {
        const double theta = 2 * kPi * u / 256;
        ExpectPoint(At(u, 2), 234 / 256.0 - rTube * std::sin(theta), 0,
                    (128 - 10) / 128.0 - rTube * std::cos(theta), 1e-15, "body row at the top end");
        EXPECT_TRUE(std::isfinite(At(u, 3).x) && std::isfinite(At(u, 4).z));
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
            const PassRecord& r = Run();
            for (int v = 0; v < r.RowCount; ++v) {
                for (int u = 0; u < r.ProfileCount; ++u) {
                    const Dbl3D& p = At(u, v);
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                        << e << " arranged " << arranged << " at " << u << "," << v;
                }
            }
        }
    }
}

}  // namespace
}  // namespace spyr
