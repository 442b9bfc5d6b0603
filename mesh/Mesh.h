// A watertight mesh from the plug-in's grid: coincident grid points welded,
// collapsed faces dropped, faces turned outward (a closed mesh so that it
// encloses a positive volume).
#ifndef SPYR_MESH_MESH_H
#define SPYR_MESH_MESH_H

#include <array>
#include <cstddef>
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
    // The grid point each triangle corner came from (v * profileCount + u),
    // corner by corner as in `triangles`: the seam's two ends stay apart.
    std::vector<std::array<std::uint32_t, 3>> triangleGridPoints;
    // The same for the quads and the loose triangles.
    std::vector<std::array<std::uint32_t, 4>> quadGridPoints;
    std::vector<std::array<std::uint32_t, 3>> looseTriangleGridPoints;
    int profileCount = 0;
    int rowCount = 0;
    bool cylinder = false;
};

Mesh BuildMesh(const SpyrPassRecord& record);

// Grid points (v * profileCount + u) that coincide up to rounding as one
// vertex each: every two within the tolerance in all three coordinates
// joined, each group's vertex its lowest point's, numbered in that order.
struct WeldedPoints {
    std::vector<std::uint32_t> vertexOf;  // per point
    std::vector<Vec3> vertices;
};
WeldedPoints WeldPoints(const std::vector<Vec3>& points, std::uint32_t profileCount);
// The same by a sort on x and a look at the neighbours: what WeldPoints
// must give, for the tests (and what it does where a coordinate is not
// finite).
WeldedPoints WeldPointsBySort(const std::vector<Vec3>& points, std::uint32_t profileCount);

// Multiplies every vertex coordinate by `scale` (millimetres per model unit
// for a printable file); welding has been done on the unscaled grid.
void ScaleMesh(Mesh& mesh, double scale);

struct MeshStats {
    Vec3 min{0, 0, 0}, max{0, 0, 0};
    bool closed = false;  // every edge in exactly two triangles, in opposite directions
    double volume = 0;    // enclosed volume; meaningful when closed
    double area = 0;      // surface area
    // Why a mesh is not closed, in edges: those that border one triangle,
    // those more than two triangles share, and those whose two triangles
    // run them the same way (their faces disagree about outside).
    std::size_t openEdges = 0, sharedEdges = 0, flippedEdges = 0;
    // Pieces of the surface, triangles joined through the edges they share,
    // as a slicer counts them: two tubes that meet at one point are two.
    std::size_t parts = 0;
    // Pairs of triangles without a common vertex that pass through each
    // other: where the surface intersects itself.
    std::size_t crossings = 0;
};

// BuildMesh, with MeasureSurface of the mesh it makes.
Mesh BuildMesh(const SpyrPassRecord& record, MeshStats& surface);

MeshStats Measure(const Mesh& mesh);
// The same without the faces that cross (crossings stays 0), which costs
// the most.
MeshStats MeasureSurface(const Mesh& mesh);
// MeasureSurface of a mesh with the faces `surface` was measured on, its
// vertices moved or renumbered one for one (scaled, rounded to floats):
// the edges stay as they were, the box, volume and area are measured again.
MeshStats Remeasure(const Mesh& mesh, const MeshStats& surface);

// MeshStats::crossings alone: the pairs of triangles without a common
// vertex that pass through each other.
std::size_t CountCrossings(const Mesh& mesh);
// The same by the exact test on every two triangles that share no vertex,
// without the index or the planes that part pairs: what CountCrossings
// must find, slowly, for the tests.
std::size_t CountCrossingsPairByPair(const Mesh& mesh);

Vec3 Normal(const Vec3& a, const Vec3& b, const Vec3& c);  // not normalised

}  // namespace spyr_mesh

#endif
