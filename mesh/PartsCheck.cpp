#include "mesh/PartsCheck.h"

#include <cstdint>
#include <numeric>
#include <unordered_map>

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
    Parts parts(n);
    std::unordered_map<std::uint64_t, std::uint32_t> firstOnEdge;
    firstOnEdge.reserve(3 * n);
    for (std::uint32_t t = 0; t < n; ++t) {
        const auto& tri = mesh.triangles[t];
        for (std::size_t e = 0; e < 3; ++e) {
            std::uint64_t a = tri[e], b = tri[(e + 1) % 3];
            if (a > b) std::swap(a, b);
            const auto [at, added] = firstOnEdge.emplace(a << 32 | b, t);
            if (!added) parts.Join(t, at->second);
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
