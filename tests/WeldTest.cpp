// The weld through cubes of the tolerance's size joins what a sort on x and
// a look at every neighbour joins: on the snapshot coils, and on points
// placed at the tolerance's edge around the cubes' faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "SnapshotSettings.h"
#include "TempDir.h"
#include "mesh/Mesh.h"

namespace spyr_test {
namespace {

using spyr_mesh::Vec3;

void ExpectSameWeld(const std::vector<Vec3>& points, std::uint32_t nu, const std::string& what) {
    const spyr_mesh::WeldedPoints fast = spyr_mesh::WeldPoints(points, nu);
    const spyr_mesh::WeldedPoints sorted = spyr_mesh::WeldPointsBySort(points, nu);
    EXPECT_EQ(fast.vertexOf, sorted.vertexOf) << what;
    ASSERT_EQ(fast.vertices.size(), sorted.vertices.size()) << what;
    EXPECT_EQ(std::memcmp(fast.vertices.data(), sorted.vertices.data(), fast.vertices.size() * sizeof(Vec3)), 0)
        << what;
}

std::vector<Vec3> GridPoints(const SpyrPassRecord& r) {
    std::vector<Vec3> points;
    for (int v = 0; v < r.RowCount; ++v) {
        for (int u = 0; u < r.ProfileCount; ++u) points.push_back({r.Grid[u][v].x, r.Grid[u][v].y, r.Grid[u][v].z});
    }
    return points;
}

TEST(MeshWeld, CubesJoinWhatTheSortJoinsOnTheCoils) {
    // Beside the snapshot's coils, coils whose rows meet a turn away (no
    // rise, no helix) or that end in a point.
    std::vector<std::string> coils(std::begin(kSnapshotSettings), std::end(kSnapshotSettings));
    coils.insert(coils.end(), {
                                  "TotalCoils=2000",
                                  "TotalCoils=2000 CoilAR=3",
                                  "ZPosTop=0 ZPosBtm=0 CoilAR=3",
                                  "DemtTop=0 DemtBtm=0 ZPosTop=0 ZPosBtm=0 CoilAR=4",
                              });
    TempDir dir;
    Record record;
    for (const std::string& coil : coils) {
        record.Fill(0);
        Exec(dir.Write("coil.ini", SettingsText(coil)), record);
        ExpectSameWeld(GridPoints(*record), static_cast<std::uint32_t>(record->ProfileCount), coil);
    }
}

// Rows of two points, the second half a unit away, every coordinate below
// 1, so that the tolerance is 1e-9 itself: the first points gathered round a
// few centres, each nudged by whole quarters of the tolerance, so that pairs
// lie on either side of it, across the cubes' faces, along one axis or
// several. With `collapsed`, some rows are one point twice.
std::vector<Vec3> Clusters(std::mt19937& random, Vec3 scale, bool collapsed) {
    std::uniform_real_distribution<double> where(-0.4, 0.4);
    std::uniform_int_distribution<int> nudge(-6, 6);
    const double q = 1e-9 / 4;
    std::vector<std::array<Vec3, 2>> rows;
    for (int c = 0; c < 24; ++c) {
        const Vec3 centre{where(random) * scale.x, where(random) * scale.y, where(random) * scale.z};
        for (int k = 0; k < 12; ++k) {
            const Vec3 p{centre.x + nudge(random) * q, centre.y + nudge(random) * q, centre.z + nudge(random) * q};
            rows.push_back({p, collapsed && k % 3 == 1 ? p : Vec3{p.x + 0.5, p.y - 0.5, p.z + 0.5}});
        }
    }
    std::shuffle(rows.begin(), rows.end(), random);
    std::vector<Vec3> points;
    for (const auto& row : rows) points.insert(points.end(), row.begin(), row.end());
    return points;
}

TEST(MeshWeld, CubesJoinWhatTheSortJoinsAtTheEdges) {
    std::mt19937 random(20261219);
    std::size_t welded = 0;
    for (int round = 0; round < 40; ++round) {
        for (const Vec3 scale : {Vec3{1, 1, 1}, Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{1e-8, 1e-8, 1e-8}}) {
            const std::vector<Vec3> points = Clusters(random, scale, round % 2 == 1);
            const spyr_mesh::WeldedPoints w = spyr_mesh::WeldPoints(points, 2);
            welded += points.size() - w.vertices.size();
            ExpectSameWeld(points, 2, "round " + std::to_string(round));
        }
    }
    EXPECT_GT(welded, 10000u) << "the clusters weld";

    // Chains: each point within the tolerance of the next, the ends apart.
    std::vector<Vec3> chain;
    for (int k = 0; k < 40; ++k) {
        chain.push_back({0.3 + k * 0.9e-9, -0.2 - k * 0.6e-9, 0.1});
        chain.push_back({0.8, 0.3, 0.1 + 0.01 * k});
    }
    ExpectSameWeld(chain, 2, "a chain");
    EXPECT_EQ(spyr_mesh::WeldPoints(chain, 2).vertices.size(), 41u) << "a chain is one vertex";

    // What the cubes cannot hold (not finite, or too many tolerances from
    // the origin) is left to the sort.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<Vec3> odd = Clusters(random, {1, 1, 1}, false);
    odd[3] = {nan, 0, 0};
    odd[5] = {0.1, inf, 0};
    odd[7] = {-inf, -inf, -inf};
    odd[9] = odd[7];
    ExpectSameWeld(odd, 2, "NaN and infinities");
    std::vector<Vec3> far = Clusters(random, {1, 1, 1}, false);
    far[4] = {1e300, 0, 0};
    ExpectSameWeld(far, 2, "a point at 1e300");
}

}  // namespace
}  // namespace spyr_test
