// What a slicer will make of a mesh.
#ifndef SPYR_MESH_MESHCHECK_H
#define SPYR_MESH_MESHCHECK_H

#include <string>

#include "mesh/Mesh.h"

namespace spyr_mesh {

// Why a slicer will reject the mesh as a solid, in one line; empty when it is
// closed and encloses a positive volume. Settings can ask for such shapes
// (an open cylinder, a tube of zero width, a coil that lies flat or folds
// through the axis); they are generated as asked, and this says so.
std::string SlicerWarning(const Mesh& mesh, const MeshStats& stats);

}  // namespace spyr_mesh

#endif
