// The mesh's parts as a slicer counts them: faces joined through the edges
// they share, not through a lone vertex.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/PartsCheck.h"

namespace spyr_test {
namespace {

// Each row gives faces as vertex indices and the part count they must yield. In the last row the
// first two faces share nothing; {2, 1, 4} meets the first on edge 1-2, and {4, 1, 3} ties it to
// the second through edges 1-4 and 3-4, so joining has to be transitive.
TEST(Parts, FacesJoinThroughSharedEdgesOnly) {
    const struct {
        const char* what;
        std::vector<std::array<std::uint32_t, 3>> triangles;
        std::size_t parts;
    } cases[] = {
        {"no faces", {}, 0},
        {"one face", {{0, 1, 2}}, 1},
        {"two faces on an edge", {{0, 1, 2}, {2, 1, 3}}, 1},
        {"the edge the other way round", {{0, 1, 2}, {1, 2, 3}}, 1},
        {"two faces on a vertex alone", {{0, 1, 2}, {2, 3, 4}}, 2},
        {"apart", {{0, 1, 2}, {3, 4, 5}}, 2},
        {"three faces on one edge", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, 1},
        {"a fan round one vertex", {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}, 1},
        {"two fans that meet at their centre", {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {0, 4, 5}, {0, 5, 6}, {0, 6, 4}}, 2},
        {"joined late through a third", {{0, 1, 2}, {3, 4, 5}, {2, 1, 4}, {4, 1, 3}}, 1},
    };
    for (const auto& c : cases) {
        spyr_mesh::Mesh mesh;
        // Seven vertices cover the highest index used, 6. All lie at the origin, so only indices
        // can tell them apart.
        mesh.vertices.resize(7, {0, 0, 0});
        mesh.triangles = c.triangles;
        EXPECT_EQ(spyr_mesh::CountParts(mesh), c.parts) << c.what;
    }
}

}  // namespace
}  // namespace spyr_test
