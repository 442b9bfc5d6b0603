// What STL, PLY and 3MF keep of the mesh: they hold float coordinates, and a
// mesh computed in doubles can lose faces, its closure or its volume when
// every coordinate is rounded to a float.
#ifndef SPYR_MESH_FLOATCHECK_H
#define SPYR_MESH_FLOATCHECK_H

#include <cstddef>
#include <vector>

#include "mesh/Findings.h"
#include "mesh/Mesh.h"

namespace spyr_mesh {

struct FloatMesh {
    // Faces two of whose corners are one point in the file: a reader finds
    // them degenerate and drops them.
    std::size_t collapsed = 0;
    // Faces the rounding turns over: the normal their corners give points
    // against the one written beside them, the double mesh's.
    std::size_t flipped = 0;
    // The rest, measured as a reader joins them.
    MeshStats stats;
};

// The mesh as a reader of its binary STL takes it: each coordinate rounded
// to a float, corners with the same bits one vertex. STL, PLY and 3MF hold the
// same floats. No file is written.
FloatMesh RoundToFloats(const Mesh& mesh);
// The same for a mesh whose MeasureSurface is `surface`: where the floats
// keep every vertex apart and every face, the edges are those measured.
FloatMesh RoundToFloats(const Mesh& mesh, const MeshStats& surface);

// What the floats lose of a mesh measured as `exact`; none when the float
// mesh is the same solid.
std::vector<Finding> FloatLoss(const MeshStats& exact, const FloatMesh& floats);

}  // namespace spyr_mesh

#endif
