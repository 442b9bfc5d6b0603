// The mesh's facts as `spyr --info` prints them; the designer page shows the
// same lines.
#ifndef SPYR_MESH_MESHINFO_H
#define SPYR_MESH_MESHINFO_H

#include <string>
#include <string_view>

#include "mesh/Mesh.h"
#include "mesh/SpringFacts.h"
#include "spyr.h"

namespace spyr_mesh {

// The unit of a mesh's coordinates: "mm" when scaled to millimetres
// (`scale` > 0), else "model units".
const char* UnitName(double scale);

// "name: value" lines: surface, grid, unit, vertices, triangles, bounding
// box, closed, volume, then the spring's facts: wire and mean coil
// diameters, free height, turns, pitch (the rows' own, and what the settings
// ask for where the rows cannot follow the helix). `scale` is millimetres
// per model unit, 0 for none.
std::string MeshInfo(const SpyrPassRecord& record, const Mesh& mesh, const MeshStats& stats, const SpringFacts& spring,
                     double scale);

}  // namespace spyr_mesh

#endif
