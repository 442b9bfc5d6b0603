// Polygonal cross-sections: the edge table, corner placement, rotation and
// the crystallized mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "SameBits.h"
#include "geometry/EdgeCountTable.h"
#include "geometry/Execute.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"
#include "settings/ShapeSettings.h"

namespace spyr {
namespace {

const double kHalfRoot2 = std::sqrt(0.5);
const double kHalfRoot3 = std::sqrt(3.0) / 2;

// The profile buffer after wiSet; entries it must not write stay NaN.
std::vector<Dbl2D> Profile(int profileCount, int shapeNum, bool rotated = false, bool crystallized = false) {
    ProfileBuffer profile;
    for (Dbl2D& p : profile) p = {NAN, NAN};
    ShapeSettingsRecord s{};
    s.ProfileCount = profileCount;
    s.ShapeNum = shapeNum;
    s.ShapeRotated = rotated;
    s.ShapeCrystallized = crystallized;
    wiSet(s, profile);
    return std::vector<Dbl2D>(profile, profile + SPYR_GRID_MAX);
}

// Corner j of a regular polygon inscribed in the unit circle, by its polar
// angle: the first at the bottom, -90 degrees, the others following towards
// -x (clockwise); rotated, half a corner back, so that the lowest edge lies
// flat.
Dbl2D Corner(int j, int corners, bool rotated) {
    const double phi = -kPi / 2 - 2 * kPi * j / corners + (rotated ? kPi / corners : 0);
    return {std::cos(phi), std::sin(phi)};
}

bool Near(const Dbl2D& a, const Dbl2D& b, double tol = 1e-15) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// The shares as the design lists them, edge 0 first, typed apart from the
// generator's table so that a test of the profile can hold that table to
// them: a row per ProfileCount, a column per number of corners (3 to 8).
const char* const kListedEdgeCounts[7][6] = {
    {"1,2,1", "1,1,1,1", "1,1,0,1,1", "1,0,1,1,0,1", "1,0,1,0,1,0,1", "0,1,0,1,0,1,0,1"},
    {"2,4,2", "2,2,2,2", "2,1,2,1,2", "1,2,1,1,2,1", "1,1,1,2,1,1,1", "1,1,1,1,1,1,1,1"},
    {"6,4,6", "4,4,4,4", "4,2,4,2,4", "2,4,2,2,4,2", "2,2,2,4,2,2,2", "2,2,2,2,2,2,2,2"},
    {"12,8,12", "8,8,8,8", "8,4,8,4,8", "4,8,4,4,8,4", "4,4,4,8,4,4,4", "4,4,4,4,4,4,4,4"},
    {"20,24,20", "16,16,16,16", "16,8,16,8,16", "12,8,12,12,8,12", "8,12,8,8,8,12,8", "8,8,8,8,8,8,8,8"},
    {"44,40,44", "32,32,32,32", "24,28,24,28,24", "20,24,20,20,24,20", "16,20,20,16,20,20,16",
     "16,16,16,16,16,16,16,16"},
    {"84,88,84", "64,64,64,64", "52,52,48,52,52", "44,40,44,44,40,44", "36,36,36,40,36,36,36",
     "32,32,32,32,32,32,32,32"},
};

// The listed shares of a level and polygon, one per edge.
std::vector<int> ListedEdgeCounts(int level, int corners) {
    std::vector<int> counts;
    for (const char* c = kListedEdgeCounts[level][corners - 3]; *c != '\0'; ++c) {
        if (*c == ',') continue;
        counts.push_back(std::atoi(c));
        while (c[1] >= '0' && c[1] <= '9') ++c;
    }
    return counts;
}

TEST(EdgeCountTableData, RowsShareOutEveryPoint) {
    for (int level = 0; level < 7; ++level) {
        const int points = (4 << level);  // ProfileCount - 1
        for (int c = 0; c < 6; ++c) {
            int sum = 0;
            for (int e = 0; e < 8; ++e) {
                const int n = EdgeCountTable[level][c][e];
                EXPECT_GE(n, 0);
                if (e >= c + 3) {
                    EXPECT_EQ(n, 0) << "level " << level << " corners " << c + 3 << " edge " << e;
                }
                sum += n;
            }
            EXPECT_EQ(sum, points) << "level " << level << " corners " << c + 3;
        }
    }
}

TEST(PolygonProfileCases, Examples) {
    const struct {
        const char* what;
        int profileCount, shapeNum;
        bool rotated, crystallized;
        int index;
        double x, y;
    } cases[] = {
        {"square 0", 33, 2, false, false, 0, 0, -1},
        {"square 8", 33, 2, false, false, 8, -1, 0},
        {"square 16", 33, 2, false, false, 16, 0, 1},
        {"square 24", 33, 2, false, false, 24, 1, 0},
        {"square between corners", 33, 2, false, false, 4, -0.5, -0.5},
        {"square closes", 33, 2, false, false, 32, 0, -1},
        {"rotated square 0", 33, 2, true, false, 0, kHalfRoot2, -kHalfRoot2},
        {"rotated square 8", 33, 2, true, false, 8, -kHalfRoot2, -kHalfRoot2},
        {"rotated square 16", 33, 2, true, false, 16, -kHalfRoot2, kHalfRoot2},
        {"rotated square lowest edge is flat", 33, 2, true, false, 4, 0, -kHalfRoot2},
        {"triangle 12", 33, 1, false, false, 12, -kHalfRoot3, 0.5},
        {"triangle 20", 33, 1, false, false, 20, kHalfRoot3, 0.5},
        {"triangle top edge", 33, 1, false, false, 16, 0, 0.5},
        {"octagon at 5 points", 5, 6, false, false, 0, Corner(1, 8, false).x, Corner(1, 8, false).y},
        {"octagon at 5 points 1", 5, 6, false, false, 1, Corner(3, 8, false).x, Corner(3, 8, false).y},
        {"octagon at 5 points 3", 5, 6, false, false, 3, Corner(7, 8, false).x, Corner(7, 8, false).y},
        {"crystal octagon at 5 points", 5, 6, false, true, 2, Corner(5, 8, false).x, Corner(5, 8, false).y},
        {"pentagon at 5 points 2", 5, 3, false, false, 2, Corner(3, 5, false).x, Corner(3, 5, false).y},
        {"crystal pentagon at 5 points 3", 5, 3, false, true, 3, Corner(4, 5, false).x, Corner(4, 5, false).y},
        {"rotated hexagon at 9 points", 9, 4, true, false, 1, Corner(1, 6, true).x, Corner(1, 6, true).y},
    };
    for (const auto& c : cases) {
        const std::vector<Dbl2D> p = Profile(c.profileCount, c.shapeNum, c.rotated, c.crystallized);
        EXPECT_NEAR(p[c.index].x, c.x, 1e-15) << c.what;
        EXPECT_NEAR(p[c.index].y, c.y, 1e-15) << c.what;
    }
}

// Every polygon at every resolution, checked by what the profile must be:
// each edge starts on its corner and holds as many points as the list gives,
// evenly spaced on the straight line towards the next corner and stopping one
// step short of it; the ring closes on its first point.
TEST(PolygonProfileCases, EveryResolutionFollowsTheTable) {
    const int counts[] = {5, 9, 17, 33, 65, 129, 257};
    for (int level = 0; level < 7; ++level) {
        for (int shapeNum = 1; shapeNum <= 6; ++shapeNum) {
            for (bool rotated : {false, true}) {
                const int corners = shapeNum + 2;
                const int nu = counts[level];
                const std::vector<Dbl2D> p = Profile(nu, shapeNum, rotated);
                const std::vector<int> listed = ListedEdgeCounts(level, corners);
                ASSERT_EQ(listed.size(), static_cast<std::size_t>(corners));
                int i = 0;
                for (int j = 0; j < corners; ++j) {
                    const int n = listed[j];
                    const Dbl2D a = Corner(j, corners, rotated), b = Corner(j + 1, corners, rotated);
                    const double edge = std::hypot(b.x - a.x, b.y - a.y);
                    for (int w = 0; w < n; ++w, ++i) {
                        const double along = std::hypot(p[i].x - a.x, p[i].y - a.y);
                        const double across = ((p[i].x - a.x) * (b.y - a.y) - (p[i].y - a.y) * (b.x - a.x)) / edge;
                        EXPECT_NEAR(across, 0, 1e-15) << nu << " " << corners << " point " << i << " off its edge";
                        EXPECT_NEAR(along, edge * w / n, 1e-15) << nu << " " << corners << " point " << i;
                    }
                }
                EXPECT_EQ(i, nu - 1);
                EXPECT_TRUE(SameBits(&p[nu - 1], &p[0]));
                EXPECT_TRUE(nu == 257 || std::isnan(p[static_cast<std::size_t>(nu)].x))
                    << "nothing written past the ring";
            }
        }
    }
}

// At 5 points some edges get no point at all: the octagon keeps corners 1, 3,
// 5, 7 (a square inside it), the pentagon corners 0, 1, 3, 4, in both modes.
TEST(PolygonProfileCases, FivePointsSkipEmptyEdgesInBothModes) {
    const struct {
        int shapeNum;
        int corners[4];
    } cases[] = {{6, {1, 3, 5, 7}}, {3, {0, 1, 3, 4}}};
    for (const auto& c : cases) {
        for (bool crystallized : {false, true}) {
            const std::vector<Dbl2D> p = Profile(5, c.shapeNum, false, crystallized);
            for (int i = 0; i < 4; ++i) {
                const Dbl2D want = Corner(c.corners[i], c.shapeNum + 2, false);
                EXPECT_TRUE(Near(p[static_cast<std::size_t>(i)], want))
                    << c.shapeNum << " " << crystallized << " " << i;
            }
            EXPECT_TRUE(SameBits(&p[4], &p[0]));
        }
    }
}

TEST(PolygonProfileCases, CrystallizedGathersOnCorners) {
    const std::vector<Dbl2D> p = Profile(33, 2, false, true);
    std::set<std::pair<double, double>> distinct;
    for (int i = 0; i < 32; ++i) {
        const int edge = i / 8;
        const Dbl2D want = Corner(i % 8 == 0 ? edge : edge + 1, 4, false);
        EXPECT_TRUE(Near(p[i], want)) << i;
        // Corner 4 is computed, so it matches corner 0 only to rounding.
        distinct.insert({std::round(p[i].x * 1e12), std::round(p[i].y * 1e12)});
    }
    EXPECT_EQ(distinct.size(), 4u);

    // Every polygon and resolution: only corner positions occur.
    const int counts[] = {5, 9, 17, 33, 65, 129, 257};
    for (int nu : counts) {
        for (int shapeNum = 1; shapeNum <= 6; ++shapeNum) {
            const std::vector<Dbl2D> q = Profile(nu, shapeNum, true, true);
            for (int i = 0; i < nu; ++i) {
                bool onCorner = false;
                for (int j = 0; j <= shapeNum + 2; ++j) {
                    const Dbl2D c = Corner(j, shapeNum + 2, true);
                    onCorner = onCorner || Near(q[i], c);
                }
                EXPECT_TRUE(onCorner) << nu << " " << shapeNum << " " << i;
            }
        }
    }
}

TEST(PolygonProfileCases, ShapeNumAboveSixIsTheOctagon) {
    for (int shapeNum : {7, 100, 2147483647}) {
        for (int nu : {5, 33, 257}) {
            const std::vector<Dbl2D> octagon = Profile(nu, 6, true, true);
            const std::vector<Dbl2D> p = Profile(nu, shapeNum, true, true);
            EXPECT_TRUE(SameBits(p.data(), octagon.data(), static_cast<std::size_t>(nu))) << shapeNum;
        }
    }
    // Zero and below stay the circle.
    const std::vector<Dbl2D> circle = Profile(33, 0);
    for (int shapeNum : {-1, -2147483647 - 1}) {
        EXPECT_TRUE(SameBits(Profile(33, shapeNum).data(), circle.data(), 33)) << shapeNum;
    }
}

// The precondition holds in the test builds, which keep their asserts.
TEST(PolygonProfileCasesDeathTest, ProfileCountMustComeFromArSet) {
    ShapeSettingsRecord s{};
    s.ShapeNum = 2;
    ProfileBuffer profile;
    for (const std::int32_t count : {0, 6, 258}) {
        s.ProfileCount = count;
        EXPECT_DEATH(wiSet(s, profile), "ProfileCount comes from ARSet") << count;
    }
}

// The name a page or a report gives follows the same rule as the profile.
TEST(PolygonProfileCases, CrossSectionNames) {
    const struct {
        std::int32_t shapeNum;
        const char* name;
        int corners;
    } cases[] = {{-2147483647 - 1, "circle", 0},
                 {0, "circle", 0},
                 {1, "triangle", 3},
                 {2, "square", 4},
                 {3, "pentagon", 5},
                 {4, "hexagon", 6},
                 {5, "heptagon", 7},
                 {6, "octagon", 8},
                 {7, "octagon", 8},
                 {2147483647, "octagon", 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(CrossSectionName(c.shapeNum), c.name) << c.shapeNum;
        EXPECT_EQ(CornerCount(c.shapeNum), c.corners) << c.shapeNum;
    }
}

TEST(PolygonProfileCases, CircleStartsLowAndTurnsTowardsTheAxis) {
    const std::vector<Dbl2D> p = Profile(33, 0);
    EXPECT_EQ(p[0].y, -1.0);
    EXPECT_NEAR(p[8].x, -1.0, 1e-15);
    EXPECT_NEAR(p[16].y, 1.0, 1e-15);
    EXPECT_NEAR(p[24].x, 1.0, 1e-15);
    for (int i = 0; i < 33; ++i) EXPECT_NEAR(std::hypot(p[i].x, p[i].y), 1.0, 1e-15);
}

// A whole coil: the polygon's corners land where the sweep puts them in the
// top caps, the body and the bottom caps.
TEST(PolygonCoil, CornersAtTopBodyAndBottom) {
    SetDefaultSettings(ShapeSettings);
    ShapeSettings.ShapeNum = 2;  // square, 8 points per edge at 33 points
    ShapeSettings.TotalCoils = 1.25f;
    ShapeSettings.WidthTop = 40;
    ShapeSettings.WidthBtm = 24;
    auto record = std::make_unique<SpyrPassRecord>();
    Execute(*record);
    const double rTop = 40 / 256.0, rBtm = 24 / 256.0;
    const double zTop = (128 - 20) / 128.0, zBtm = (128 - 243) / 128.0;
    const double demtTop = 214 / 256.0, demtBtm = 230 / 256.0;
    // Top half-radius ring: corner 1 (-1, 0) at index 8.
    const SpyrDbl3D& top = record->Grid[8][1];
    EXPECT_NEAR(top.x, demtTop - rTop / 2, 1e-15);
    EXPECT_NEAR(top.z, zTop, 1e-15);
    // Body row t = 14 of 28: half of 1.25 turns is 225 degrees; corner 2
    // (0, 1) at index 16 sits straight above the helix centre.
    const double w = (rTop + rBtm) / 2, rHelix = (demtTop + demtBtm) / 2;
    const double half = std::sqrt(0.5);
    const SpyrDbl3D& body = record->Grid[16][16];
    EXPECT_NEAR(body.x, -half * rHelix, 1e-14);
    EXPECT_NEAR(body.y, -half * rHelix, 1e-14);
    EXPECT_NEAR(body.z, (zTop + zBtm) / 2 + w, 1e-14);
    // Bottom half-radius ring after 1.25 turns, at 90 degrees; corner 3
    // (1, 0) at index 24 points away from the axis.
    const SpyrDbl3D& bottom = record->Grid[24][31];
    EXPECT_NEAR(bottom.x, 0.0, 1e-14);
    EXPECT_NEAR(bottom.y, demtBtm + rBtm / 2, 1e-14);
    EXPECT_NEAR(bottom.z, zBtm, 1e-15);
}

}  // namespace
}  // namespace spyr
