// What a scale (millimetres per model unit) does to the numbers a host
// writes: STL and PLY hold float coordinates; OBJ, the SVG and the facts
// doubles; the volume is a double.
#ifndef SPYR_MESH_SCALECHECK_H
#define SPYR_MESH_SCALECHECK_H

#include <string>

#include "mesh/Mesh.h"

namespace spyr_mesh {

struct ScaleVerdict {
    std::string refusal;  // a number would not be finite: write nothing
    std::string warning;  // numbers fall below the smallest normal ones of their type
    // The slicer check's arithmetic, which reaches the fourth power of the
    // coordinates (areas, faces that cross), stays within the normal doubles
    // at this scale; where it does not, the shape is judged in model units.
    bool checksHold = true;
};

// `shape` measures the mesh in model units, `scaled` the same mesh at
// `scale`; `floats` and `doubles` say which coordinate types are written.
// The messages name the scale as spyr's --scale.
ScaleVerdict CheckScale(const MeshStats& shape, const MeshStats& scaled, double scale, bool floats, bool doubles);

}  // namespace spyr_mesh

#endif
