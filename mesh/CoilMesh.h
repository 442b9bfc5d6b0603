// The mesh a host shows and writes, from the plug-in's record: welded,
// scaled to millimetres, measured, with the spring's facts and the findings
// about the scale, the floats and the shape, each computed once. spyr, the
// designer page and the Blender add-on all make it this way.
#ifndef SPYR_MESH_COILMESH_H
#define SPYR_MESH_COILMESH_H

#include <vector>

#include "mesh/Findings.h"
#include "mesh/Mesh.h"
#include "mesh/SpringFacts.h"
#include "settings/ShapeSettings.h"
#include "spyr.h"

namespace spyr_mesh {

struct CoilMesh {
    Mesh mesh;
    MeshStats stats;
    SpringFacts facts;
    // Refusals, the number types' precision, the floats' loss, the shape,
    // then what the generator took otherwise than the settings read, in
    // that order. Each holds for every format; a host that writes
    // no floats, say, leaves out what concerns them.
    std::vector<Finding> findings;
};

// `handed` are the settings the plug-in was given (HandedSettings), or null
// when the record is not their coil: the facts are then the mesh's alone.
// `scale` is millimetres per model unit, 0 for none.
CoilMesh MakeCoilMesh(const SpyrPassRecord& record, const spyr::ShapeSettingsRecord* handed, double scale);

// The mesh cannot be written as floats (STL, PLY), or at all.
bool RefusesFloats(const CoilMesh& coil);
bool RefusesAll(const CoilMesh& coil);

}  // namespace spyr_mesh

#endif
