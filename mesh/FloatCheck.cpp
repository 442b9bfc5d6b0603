#include "mesh/FloatCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace spyr_mesh {
namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
    char buf[128];
    std::snprintf(buf, sizeof buf, n == 1 ? one : many, n);
    return buf;
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

double F32(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

FloatMesh ReadBackStl(const std::string& stl) {
    FloatMesh f;
    if (stl.size() < 84) return f;
    const std::size_t count = U32(stl, 80);
    if ((stl.size() - 84) % 50 != 0 || (stl.size() - 84) / 50 != count) return f;
    using Corner = std::array<std::uint32_t, 3>;
    std::vector<Corner> corners(3 * count);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::size_t at = 84 + 50 * (i / 3) + 12 + 12 * (i % 3);
        corners[i] = {U32(stl, at), U32(stl, at + 4), U32(stl, at + 8)};
    }
    // One vertex for each distinct corner, in the order of the bytes.
    std::vector<Corner> distinct = corners;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    Mesh read;
    for (const Corner& c : distinct) read.vertices.push_back({F32(c[0]), F32(c[1]), F32(c[2])});
    auto vertexOf = [&](const Corner& c) {
        return static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), c) - distinct.begin());
    };
    for (std::size_t t = 0; t < count; ++t) {
        const std::array<std::uint32_t, 3> v = {vertexOf(corners[3 * t]), vertexOf(corners[3 * t + 1]),
                                                vertexOf(corners[3 * t + 2])};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
            ++f.collapsed;
            continue;
        }
        const std::size_t at = 84 + 50 * t;
        const Vec3 written = {F32(U32(stl, at)), F32(U32(stl, at + 4)), F32(U32(stl, at + 8))};
        if (Dot(written, Normal(read.vertices[v[0]], read.vertices[v[1]], read.vertices[v[2]])) < 0) ++f.flipped;
        read.triangles.push_back(v);
    }
    f.stats = MeasureSurface(read);
    return f;
}

std::string FloatLoss(const MeshStats& exact, const FloatMesh& floats) {
    std::string what;
    auto add = [&](const std::string& s) { what += (what.empty() ? "" : ", ") + s; };
    if (floats.collapsed > 0) {
        add(Count(floats.collapsed, "%zu face collapses to a line", "%zu faces collapse to lines"));
    }
    if (floats.flipped > 0) add(Count(floats.flipped, "%zu face turns over", "%zu faces turn over"));
    const MeshStats& s = floats.stats;
    const struct {
        std::size_t before, now;
        const char *one, *many;
    } edges[] = {
        {exact.openEdges, s.openEdges, "%zu edge borders a single face", "%zu edges border a single face"},
        {exact.sharedEdges, s.sharedEdges, "%zu edge is shared by more than two faces",
         "%zu edges are shared by more than two faces"},
        {exact.flippedEdges, s.flippedEdges, "%zu edge joins faces that disagree about outside",
         "%zu edges join faces that disagree about outside"},
    };
    std::string why;
    for (const auto& e : edges) {
        if (e.now == e.before) continue;
        why += (why.empty() ? "" : ", ") + Count(e.now, e.one, e.many);
        if (!exact.closed) why += Count(e.before, " (%zu before)", " (%zu before)");
    }
    if (exact.closed && !s.closed) {
        add("the surface is no longer closed" + (why.empty() ? std::string() : " (" + why + ")"));
    } else if (!why.empty()) {
        add("its edges change: " + why);
    }
    // A closed mesh's volume, as a reader sums it from the file's faces;
    // floats keep it to a few parts in ten million when nothing else is lost.
    if (exact.closed && std::isfinite(exact.volume) &&
        !(std::fabs(s.volume - exact.volume) <= 1e-4 * std::fabs(exact.volume))) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "the volume becomes %.6g instead of %.6g", s.volume, exact.volume);
        add(buf);
    }
    if (what.empty()) return "";
    return "STL and PLY hold floats, which lose what the mesh has: " + what;
}

}  // namespace spyr_mesh
