// What --scale does to the numbers spyr writes: STL and PLY hold float
// coordinates; OBJ, the SVG and --info doubles; the volume is a double.
#ifndef SPYR_HOST_SCALECHECK_H
#define SPYR_HOST_SCALECHECK_H

#include <string>

#include "mesh/Mesh.h"

namespace spyr_host {

struct ScaleVerdict {
    std::string refusal;  // a number would not be finite: write nothing
    std::string warning;  // numbers fall below the smallest normal ones of their type
};

// `shape` measures the mesh in model units, `scaled` the same mesh at
// `scale`; `floats` and `doubles` say which coordinate types are written.
ScaleVerdict CheckScale(const spyr_mesh::MeshStats& shape, const spyr_mesh::MeshStats& scaled, double scale,
                        bool floats, bool doubles);

}  // namespace spyr_host

#endif
