#include "mesh/MeshCheck.h"

#include <algorithm>

namespace spyr_mesh {

std::string SlicerWarning(const Mesh& mesh, const MeshStats& stats) {
    if (mesh.triangles.empty()) return "the mesh has no faces (the tube has no width): a slicer has nothing to print";
    if (!stats.closed) {
        return mesh.cylinder ? "the mesh is open (isCylinder: no end caps): a slicer will reject it as not watertight"
                             : "the mesh is not closed: a slicer will reject it as not watertight";
    }
    // Rounding leaves a flat coil a volume of a few ulps of its box, not 0.
    const double extent = std::max({stats.max.x - stats.min.x, stats.max.y - stats.min.y, stats.max.z - stats.min.z});
    if (stats.volume <= 1e-9 * extent * extent * extent) {
        return "the mesh encloses no positive volume (the tube lies flat or passes through itself): "
               "a slicer will reject it";
    }
    return "";
}

}  // namespace spyr_mesh
