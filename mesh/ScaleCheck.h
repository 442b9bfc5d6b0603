// What a scale (millimetres per model unit) does to the numbers a host
// writes: some files hold float coordinates, others and the facts doubles;
// the volume is a double.
#ifndef SPYR_MESH_SCALECHECK_H
#define SPYR_MESH_SCALECHECK_H

#include <vector>

#include "mesh/Findings.h"
#include "mesh/Mesh.h"

namespace spyr_mesh {

struct ScaleVerdict {
    // Refusals (a number would not be finite) and what loses precision,
    // for every number type; a host keeps those of the types it writes.
    std::vector<Finding> findings;
    // The slicer check's arithmetic, which reaches the fourth power of the
    // coordinates (areas, faces that cross), stays within the normal doubles
    // at this scale; where it does not, the shape is judged in model units.
    bool checksHold = true;
};

// `shape` measures the mesh in model units, `scaled` the same mesh at
// `scale`.
ScaleVerdict CheckScale(const MeshStats& shape, const MeshStats& scaled, double scale);

}  // namespace spyr_mesh

#endif
