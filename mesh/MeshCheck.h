// What is wrong with a mesh as a solid for printing.
#ifndef SPYR_MESH_MESHCHECK_H
#define SPYR_MESH_MESHCHECK_H

#include <vector>

#include "mesh/Findings.h"
#include "mesh/Mesh.h"
#include "mesh/SpringFacts.h"

namespace spyr_mesh {

// What is wrong with the mesh as a solid, as findings of kind Shape: none
// for a closed surface of positive volume whose tube neither meets itself
// nor lies flat, and whose rows follow the helix asked for. Settings can
// ask for such shapes (an open cylinder, a tube of no width, a coil that
// lies flat, turns that pass through each other, a tube across the axis,
// more turns than the rows can draw); they are generated as asked, and this
// says so. At most one fault, with TubeLostInRounding before it where the
// rounding of the coordinates explains it. `facts` are the same mesh's.
std::vector<Finding> ShapeFindings(const Mesh& mesh, const MeshStats& stats, const SpringFacts& facts);

}  // namespace spyr_mesh

#endif
