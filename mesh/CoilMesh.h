// The mesh a host shows and writes, from the plug-in's record: welded,
// scaled to millimetres, measured, with the spring's facts, and in a line
// each what is wrong with the shape and what the scale does to the numbers.
// spyr, the designer page and the Blender add-on all make it this way.
#ifndef SPYR_MESH_COILMESH_H
#define SPYR_MESH_COILMESH_H

#include <string>

#include "mesh/Mesh.h"
#include "mesh/SpringFacts.h"
#include "settings/ShapeSettings.h"
#include "spyr.h"

namespace spyr_mesh {

struct CoilMesh {
    Mesh mesh;
    MeshStats stats;
    SpringFacts facts;
    std::string refusal;  // a number the outputs hold would not be finite: write nothing
    // What the number types written lose: numbers below the smallest normal
    // ones of their type, and what STL's and PLY's floats lose of the mesh,
    // in one line; the second part alone in floatWarning.
    std::string scaleWarning;
    std::string floatWarning;
    std::string shapeWarning;  // what a slicer will find wrong with the solid
};

// `handed` are the settings the plug-in was given (HandedSettings);
// `scale` is millimetres per model unit, 0 for none. `floats` and `doubles`
// say which coordinate types will be written (STL and PLY hold floats).
CoilMesh MakeCoilMesh(const SpyrPassRecord& record, const spyr::ShapeSettingsRecord& handed, double scale, bool floats,
                      bool doubles);

}  // namespace spyr_mesh

#endif
