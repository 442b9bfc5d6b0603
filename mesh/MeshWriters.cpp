/*
 * Turns a mesh into the bytes of OBJ, STL and PLY files, each built whole in a string. OBJ is text
 * with full doubles, and takes the quads plus the triangles that belong to none. STL and PLY are
 * binary and take the full triangle list, their coordinates narrowed to floats by PutF32.
 */
#include "mesh/MeshWriters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/PlainNumbers.h"

namespace spyr_mesh {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
    // Shifting puts the low byte first whatever the host's own order: 0x01020304 goes out as 04 03
    // 02 01.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void PutF32(std::string& out, double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

}  // namespace

std::string WriteObj(const Mesh& mesh) {
    std::string out = "# spyr coil: " + std::to_string(mesh.vertices.size()) + " vertices\n";
    for (const Vec3& p : mesh.vertices) {
        // Seventeen significant digits are enough for any finite double to read back unchanged.
        out += "v " + PlainG(p.x, 17) + " " + PlainG(p.y, 17) + " " + PlainG(p.z, 17) + "\n";
    }
    char line[128];
    for (const auto& q : mesh.quads) {
        // OBJ counts vertices from 1, the mesh from 0.
        std::snprintf(line, sizeof line, "f %u %u %u %u\n", q[0] + 1, q[1] + 1, q[2] + 1, q[3] + 1);
        out += line;
    }
    for (const auto& t : mesh.looseTriangles) {
        std::snprintf(line, sizeof line, "f %u %u %u\n", t[0] + 1, t[1] + 1, t[2] + 1);
        out += line;
    }
    return out;
}

std::string WriteStl(const Mesh& mesh) {
    // The STL header is exactly 80 bytes, so the title overwrites leading spaces and leaves its
    // terminating zero behind. With the count and 50 bytes a triangle, two triangles make 84 + 100
    // = 184 bytes.
    std::string out(80, ' ');
    const char title[] = "spyr coil, binary STL";
    std::memcpy(&out[0], title, sizeof title - 1);
    PutU32(out, static_cast<std::uint32_t>(mesh.triangles.size()));
    for (const auto& t : mesh.triangles) {
        const Vec3 &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
        Vec3 n = Normal(a, b, c);
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A triangle of no area has no direction; its zero normal is kept rather than divided by
        // zero.
        if (len > 0) n = {n.x / len, n.y / len, n.z / len};
        for (const Vec3& p : {n, a, b, c}) {
            PutF32(out, p.x);
            PutF32(out, p.y);
            PutF32(out, p.z);
        }
        PutU16(out, 0);
    }
    return out;
}

std::string WritePly(const Mesh& mesh) {
    std::string out =
        "ply\nformat binary_little_endian 1.0\ncomment spyr coil\n"
        "element vertex " +
        std::to_string(mesh.vertices.size()) +
        "\nproperty float x\nproperty float y\nproperty float z\n"
        "element face " +
        std::to_string(mesh.triangles.size()) + "\nproperty list uchar uint vertex_indices\nend_header\n";
    for (const Vec3& p : mesh.vertices) {
        PutF32(out, p.x);
        PutF32(out, p.y);
        PutF32(out, p.z);
    }
    for (const auto& t : mesh.triangles) {
        // The list's length as one byte, then indices from 0, matching "list uchar uint" in the
        // header.
        out.push_back(3);
        for (std::uint32_t i : t) PutU32(out, i);
    }
    return out;
}

}  // namespace spyr_mesh
