// The solid's parts: a tube that pinches to nothing between its ends, and a
// mesh that falls into pieces a slicer prints one by one.
#ifndef SPYR_MESH_PARTSCHECK_H
#define SPYR_MESH_PARTSCHECK_H

#include <cstddef>
#include <vector>

#include "mesh/Findings.h"
#include "mesh/Mesh.h"
#include "mesh/SpringFacts.h"

namespace spyr_mesh {

// Pieces of the surface, triangles joined through the edges they share, as
// a slicer counts them: two tubes that meet at one point are two parts
// (MeasureSurface's parts).
std::size_t CountParts(const Mesh& mesh);

// TubePinches where the two ends' wires have opposite signs (`facts` are
// the mesh's), SeveralParts where the mesh has more than one of its `parts`;
// of kind Shape.
std::vector<Finding> PartFindings(std::size_t parts, const SpringFacts& facts);

}  // namespace spyr_mesh

#endif
