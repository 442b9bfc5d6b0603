// A watertight mesh from the plug-in's grid: coincident grid points welded,
// collapsed faces dropped, faces turned outward.
#ifndef SPYR_MESH_MESH_H
#define SPYR_MESH_MESH_H

#include <array>
#include <cstdint>
#include <vector>

#include "spyr.h"

namespace spyr_mesh {

struct Vec3 {
    double x, y, z;
};

struct Mesh {
    std::vector<Vec3> vertices;
    // Grid quads that kept four distinct corners; the others as triangles.
    std::vector<std::array<std::uint32_t, 4>> quads;
    std::vector<std::array<std::uint32_t, 3>> looseTriangles;
    // Every face as triangles (quads split along their first diagonal),
    // counter-clockwise seen from outside.
    std::vector<std::array<std::uint32_t, 3>> triangles;
    int profileCount = 0;
    int rowCount = 0;
    bool cylinder = false;
};

Mesh BuildMesh(const SpyrPassRecord& record);

// Multiplies every vertex coordinate by `scale` (millimetres per model unit
// for a printable file); welding has been done on the unscaled grid.
void ScaleMesh(Mesh& mesh, double scale);

struct MeshStats {
    Vec3 min{0, 0, 0}, max{0, 0, 0};
    bool closed = false;  // every edge in exactly two triangles, in opposite directions
    double volume = 0;    // enclosed volume; meaningful when closed
};

MeshStats Measure(const Mesh& mesh);

Vec3 Normal(const Vec3& a, const Vec3& b, const Vec3& c);  // not normalised

}  // namespace spyr_mesh

#endif
