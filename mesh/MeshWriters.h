// Mesh file formats. Each returns the whole file's bytes.
#ifndef SPYR_MESH_MESHWRITERS_H
#define SPYR_MESH_MESHWRITERS_H

#include <string>

#include "mesh/Mesh.h"

namespace spyr_mesh {

std::string WriteObj(const Mesh& mesh);  // quads where the grid kept them, else triangles
std::string WriteStl(const Mesh& mesh);  // binary, little-endian
std::string WritePly(const Mesh& mesh);  // binary little-endian, float vertices, triangles
// A 3MF package in millimetres, float coordinates in the fewest digits that
// read back the same (ThreeMfWriter.cpp).
std::string Write3mf(const Mesh& mesh);
// Flat-shaded three-quarter view, captioned with the box's size in `unit`.
std::string WriteSvg(const Mesh& mesh, const char* unit);

}  // namespace spyr_mesh

#endif
