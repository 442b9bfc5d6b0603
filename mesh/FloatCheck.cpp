#include "mesh/FloatCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace spyr_mesh {
namespace {

using Bits = std::array<std::uint32_t, 3>;

std::uint32_t FloatBits(double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

double FromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

Bits BitsOf(const Vec3& v) { return {FloatBits(v.x), FloatBits(v.y), FloatBits(v.z)}; }

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The facet normal STL carries: the double mesh's, made unit, as a float.
Vec3 WrittenNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    Vec3 n = Normal(a, b, c);
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) n = {n.x / len, n.y / len, n.z / len};
    return {FromBits(FloatBits(n.x)), FromBits(FloatBits(n.y)), FromBits(FloatBits(n.z))};
}

}  // namespace

FloatMesh RoundToFloats(const Mesh& mesh) { return RoundToFloats(mesh, MeasureSurface(mesh)); }

FloatMesh RoundToFloats(const Mesh& mesh, const MeshStats& surface) {
    FloatMesh f;
    // One vertex for each distinct corner, as a reader joins them: corners
    // with the same bits, found through a hash table of the float vertices
    // (numbered as they first come: what is measured does not depend on it).
    // Only corners are in the file: a vertex no face uses is not.
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const auto& t : mesh.triangles) used[t[0]] = used[t[1]] = used[t[2]] = true;
    std::size_t size = 16;
    while (size < 2 * mesh.vertices.size()) size *= 2;
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> slots(size, kNone);
    std::vector<Bits> readBits;
    readBits.reserve(mesh.vertices.size());
    Mesh read;
    read.vertices.reserve(mesh.vertices.size());
    std::vector<std::uint32_t> vertexOf(mesh.vertices.size(), 0);
    std::size_t corners = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        if (!used[i]) continue;
        ++corners;
        const Bits c = BitsOf(mesh.vertices[i]);
        const std::uint64_t h = c[0] * 0x9E3779B97F4A7C15u ^ c[1] * 0xC2B2AE3D27D4EB4Fu ^ c[2] * 0x165667B19E3779F9u;
        std::size_t s = static_cast<std::size_t>(h >> 32) & (size - 1);
        const auto same = [&](const Bits& b) { return b[0] == c[0] && b[1] == c[1] && b[2] == c[2]; };
        while (slots[s] != kNone && !same(readBits[slots[s]])) s = (s + 1) & (size - 1);
        if (slots[s] == kNone) {
            slots[s] = static_cast<std::uint32_t>(readBits.size());
            readBits.push_back(c);
        }
        vertexOf[i] = slots[s];
    }
    // The floats made from their bits once all are found: made inside the
    // loop, GCC 12's vectoriser (-O2) dropped their rounding.
    for (const Bits& c : readBits) read.vertices.push_back({FromBits(c[0]), FromBits(c[1]), FromBits(c[2])});
    read.triangles.reserve(mesh.triangles.size());
    for (const auto& t : mesh.triangles) {
        const std::array<std::uint32_t, 3> v = {vertexOf[t[0]], vertexOf[t[1]], vertexOf[t[2]]};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
            ++f.collapsed;
            continue;
        }
        const Vec3 written = WrittenNormal(mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]]);
        if (Dot(written, Normal(read.vertices[v[0]], read.vertices[v[1]], read.vertices[v[2]])) < 0) ++f.flipped;
        read.triangles.push_back(v);
    }
    // Every used vertex its own and every face kept: the same faces on the
    // same edges, renumbered.
    const bool same = read.vertices.size() == corners && f.collapsed == 0;
    f.stats = same ? Remeasure(read, surface) : MeasureSurface(read);
    f.stats.crossings = 0;
    return f;
}

std::vector<Finding> FloatLoss(const MeshStats& exact, const FloatMesh& floats) {
    std::vector<Finding> lost;
    if (floats.collapsed > 0) {
        lost.push_back(MakeFinding(FindingCode::FloatFacesCollapse, {static_cast<double>(floats.collapsed)}));
    }
    if (floats.flipped > 0) {
        lost.push_back(MakeFinding(FindingCode::FloatFacesTurnOver, {static_cast<double>(floats.flipped)}));
    }
    const MeshStats& s = floats.stats;
    const bool edgesChange =
        exact.openEdges != s.openEdges || exact.sharedEdges != s.sharedEdges || exact.flippedEdges != s.flippedEdges;
    const auto d = [](std::size_t n) { return static_cast<double>(n); };
    const std::initializer_list<double> edges = {d(exact.openEdges), d(s.openEdges),        d(exact.sharedEdges),
                                                 d(s.sharedEdges),   d(exact.flippedEdges), d(s.flippedEdges)};
    if (exact.closed && !s.closed) {
        lost.push_back(MakeFinding(FindingCode::FloatNotClosed, edges));
    } else if (edgesChange) {
        lost.push_back(MakeFinding(FindingCode::FloatEdgesChange, edges));
    }
    // A closed mesh's volume, as a reader sums it from the file's faces;
    // floats keep it to a few parts in ten million when nothing else is lost.
    if (exact.closed && std::isfinite(exact.volume) &&
        !(std::fabs(s.volume - exact.volume) <= 1e-4 * std::fabs(exact.volume))) {
        lost.push_back(MakeFinding(FindingCode::FloatVolumeChange, {s.volume, exact.volume}));
    }
    return lost;
}

}  // namespace spyr_mesh
