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
    // One vertex for each distinct corner, in the order of the bits, as a
    // reader of the file numbers them.
    // Only corners are in the file: a vertex no face uses is not.
    std::vector<Bits> bits(mesh.vertices.size());
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = BitsOf(mesh.vertices[i]);
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const auto& t : mesh.triangles) used[t[0]] = used[t[1]] = used[t[2]] = true;
    std::vector<std::uint32_t> byBits;
    byBits.reserve(bits.size());
    for (std::uint32_t i = 0; i < bits.size(); ++i) {
        if (used[i]) byBits.push_back(i);
    }
    std::sort(byBits.begin(), byBits.end(), [&](std::uint32_t a, std::uint32_t b) { return bits[a] < bits[b]; });
    Mesh read;
    read.vertices.reserve(byBits.size());
    std::vector<std::uint32_t> vertexOf(bits.size(), 0);
    for (std::size_t k = 0; k < byBits.size(); ++k) {
        const Bits& c = bits[byBits[k]];
        if (k == 0 || c != bits[byBits[k - 1]])
            read.vertices.push_back({FromBits(c[0]), FromBits(c[1]), FromBits(c[2])});
        vertexOf[byBits[k]] = static_cast<std::uint32_t>(read.vertices.size() - 1);
    }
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
    const bool same = read.vertices.size() == byBits.size() && f.collapsed == 0;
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
