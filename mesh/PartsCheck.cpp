#include "mesh/PartsCheck.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace spyr_mesh {
namespace {

// Union-find over the triangles.
struct Parts {
    std::vector<std::uint32_t> parent;
    explicit Parts(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    std::uint32_t Root(std::uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    void Join(std::uint32_t a, std::uint32_t b) { parent[Root(a)] = Root(b); }
};

}  // namespace

std::size_t CountParts(const Mesh& mesh) {
    const std::size_t n = mesh.triangles.size();
    // No faces, no parts (and no uses to walk: their storage would be null).
    if (n == 0) return 0;
    Parts parts(n);
    // Each edge filed under its lower vertex (a counting sort), so that the
    // faces on one edge meet in a short run of their own.
    const std::size_t vertices = mesh.vertices.size();
    std::vector<std::uint32_t> start(vertices + 1, 0);
    for (const auto& tri : mesh.triangles) {
        for (std::size_t e = 0; e < 3; ++e) ++start[std::min(tri[e], tri[(e + 1) % 3]) + 1];
    }
    for (std::size_t v = 0; v < vertices; ++v) start[v + 1] += start[v];
    struct Use {
        std::uint32_t other, triangle;
    };
    std::vector<Use> uses(3 * n);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t t = 0; t < n; ++t) {
        const auto& tri = mesh.triangles[t];
        for (std::size_t e = 0; e < 3; ++e) {
            const std::uint32_t a = tri[e], b = tri[(e + 1) % 3];
            uses[next[std::min(a, b)]++] = {std::max(a, b), t};
        }
    }
    // A run is a few edges, or a cap's fan round its centre: sorted by the
    // other vertex, the faces of an edge stand side by side.
    for (std::size_t v = 0; v < vertices; ++v) {
        Use* const first = uses.data() + start[v];
        Use* const last = uses.data() + start[v + 1];
        if (last - first > 2) {
            std::sort(first, last, [](const Use& a, const Use& b) { return a.other < b.other; });
        }
        for (Use* u = first; u + 1 < last; ++u) {
            if (u[0].other == u[1].other) parts.Join(u[0].triangle, u[1].triangle);
        }
    }
    std::size_t count = 0;
    for (std::uint32_t t = 0; t < n; ++t) {
        if (parts.Root(t) == t) ++count;
    }
    return count;
}

std::vector<Finding> PartFindings(const Mesh& mesh, const SpringFacts& facts) {
    std::vector<Finding> out;
    // Linear from end to end, the width passes through zero where the two
    // ends' signs differ.
    const bool pinches = facts.wireTop * facts.wireBtm < 0;
    if (pinches) {
        const double at = facts.wireTop / (facts.wireTop - facts.wireBtm);
        out.push_back(MakeFinding(FindingCode::TubePinches, {at, facts.wireTop, facts.wireBtm}));
    }
    const std::size_t parts = CountParts(mesh);
    if (parts > 1) {
        out.push_back(MakeFinding(FindingCode::SeveralParts, {static_cast<double>(parts), pinches ? 1.0 : 0.0}));
    }
    return out;
}

}  // namespace spyr_mesh
