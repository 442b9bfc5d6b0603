// Small readers for what spyr writes, so the tests check files as a user's
// tools would see them.
#ifndef SPYR_TESTS_MESHFILES_H
#define SPYR_TESTS_MESHFILES_H

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace spyr_test {

// Triangles hold indices into vertices. The readers set ok as their last step, and one that stops
// early may leave vertices already filled, so check ok before using the rest.
struct TriangleSoup {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    bool ok = false;
};

// Builds the value from the highest byte down, so the host's byte order doesn't matter: bytes 1,
// 2, 0, 0 give 2 * 256 + 1 = 513. The cast keeps a byte above 127 from sign-extending over the
// others. The caller makes sure four bytes exist at this offset.
inline std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}
inline float F32(const std::string& b, std::size_t at) {
    const std::uint32_t bits = U32(b, at);
    float f;
    // Copies the bit pattern; a plain cast would convert the integer's value instead.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Binary STL; vertices welded by exact equality, as a slicer would.
inline TriangleSoup ReadStl(const std::string& b) {
    TriangleSoup s;
    if (b.size() < 84) return s;
    const std::uint32_t n = U32(b, 80);
    // The 64-bit factor keeps a huge count from wrapping into a size that matches. Two triangles
    // need exactly 184 bytes.
    if (b.size() != 84 + 50ull * n) return s;
    std::map<std::array<float, 3>, std::uint32_t> index;
    for (std::uint32_t t = 0; t < n; ++t) {
        std::array<std::uint32_t, 3> tri{};
        for (int k = 0; k < 3; ++k) {
            // The extra 12 skips the facet normal. Corner 2 of triangle 1 starts at 84 + 50 + 12 +
            // 24 = 170.
            const std::size_t at = 84 + std::size_t{50} * t + 12 + 12 * static_cast<std::size_t>(k);
            const std::array<float, 3> p = {F32(b, at), F32(b, at + 4), F32(b, at + 8)};
            // A new point gets the next free index; for a known one emplace changes nothing and
            // returns the entry with its first index.
            auto it = index.emplace(p, static_cast<std::uint32_t>(s.vertices.size()));
            if (it.second) s.vertices.push_back(p);
            tri[static_cast<std::size_t>(k)] = it.first->second;
        }
        s.triangles.push_back(tri);
    }
    s.ok = true;
    return s;
}

// Binary little-endian PLY with float x y z and uchar/uint triangle lists.
inline TriangleSoup ReadPly(const std::string& b) {
    TriangleSoup s;
    const std::size_t end = b.find("end_header\n");
    if (b.compare(0, 4, "ply\n") != 0 || end == std::string::npos) return s;
    std::istringstream header(b.substr(0, end));
    std::string line, word;
    std::size_t nv = 0, nf = 0;
    bool binaryLe = false;
    while (std::getline(header, line)) {
        std::istringstream l(line);
        l >> word;
        if (word == "format") binaryLe = line == "format binary_little_endian 1.0";
        if (word == "element") {
            std::string what;
            std::size_t count;
            l >> what >> count;
            (what == "vertex" ? nv : nf) = count;
        }
    }
    // 11 is the length of the end_header line with its newline, so the data starts here.
    std::size_t at = end + 11;
    // A vertex takes 12 bytes and a face 13, its count byte and three indices. With 8 vertices and
    // 12 faces, 96 + 156 = 252 bytes must follow the header.
    if (!binaryLe || b.size() != at + nv * 12 + nf * 13) return s;
    for (std::size_t i = 0; i < nv; ++i, at += 12) s.vertices.push_back({F32(b, at), F32(b, at + 4), F32(b, at + 8)});
    for (std::size_t i = 0; i < nf; ++i, at += 13) {
        if (b[at] != 3) return s;
        s.triangles.push_back({U32(b, at + 1), U32(b, at + 5), U32(b, at + 9)});
    }
    s.ok = true;
    return s;
}

struct ObjFile {
    std::size_t vertices = 0, quads = 0, triangles = 0;
    bool ok = false;
};

// Strict on purpose of counting: a tag other than v or f, such as vn, ends the read with ok false.
inline ObjFile ReadObj(const std::string& text) {
    ObjFile o;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream l(line);
        std::string tag;
        l >> tag;
        if (tag == "v") {
            double x, y, z;
            if (!(l >> x >> y >> z)) return o;
            ++o.vertices;
        } else if (tag == "f") {
            std::size_t n = 0, idx;
            while (l >> idx) {
                // Indices start at 1 and may only name vertices already read: after 8 v lines, 8
                // passes and 9 fails.
                if (idx < 1 || idx > o.vertices) return o;
                ++n;
            }
            if (n == 4)
                ++o.quads;
            else if (n == 3)
                ++o.triangles;
            else
                return o;
        } else {
            return o;
        }
    }
    o.ok = true;
    return o;
}

// Every edge in exactly two triangles, in opposite directions.
inline bool IsClosedManifold(const TriangleSoup& s) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (const auto& t : s.triangles) {
        // Edges are keyed by direction, and the modulo closes the loop: triangle 5, 6, 7 gives
        // 5-6, 6-7 and 7-5.
        for (int k = 0; k < 3; ++k) ++edges[{t[static_cast<std::size_t>(k)], t[static_cast<std::size_t>((k + 1) % 3)]}];
    }
    for (const auto& [e, count] : edges) {
        const auto r = edges.find({e.second, e.first});
        if (count != 1 || r == edges.end() || r->second != 1) return false;
    }
    // With no triangles the loop above finds nothing to reject, so emptiness is ruled out here.
    return !s.triangles.empty();
}

// Sums signed tetrahedra from the origin to each triangle, which gives the enclosed volume only
// for a closed surface; reversed winding turns the sign. Indices must be within vertices, as they
// aren't checked here.
inline double Volume(const TriangleSoup& s) {
    double v = 0;
    for (const auto& t : s.triangles) {
        const auto &a = s.vertices[t[0]], &b = s.vertices[t[1]], &c = s.vertices[t[2]];
        // Corners (1,0,0), (0,1,0), (0,0,1) add 1/6. Widening before multiplying avoids rounding
        // the products to float.
        v += (static_cast<double>(a[0]) * (static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1]) -
              static_cast<double>(a[1]) * (static_cast<double>(b[0]) * c[2] - static_cast<double>(b[2]) * c[0]) +
              static_cast<double>(a[2]) * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0])) /
             6;
    }
    return v;
}

}  // namespace spyr_test

#endif
