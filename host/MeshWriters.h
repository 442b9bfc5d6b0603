// Mesh file formats. Each returns the whole file's bytes.
#ifndef SPYR_HOST_MESHWRITERS_H
#define SPYR_HOST_MESHWRITERS_H

#include <string>

#include "Mesh.h"

namespace spyr_host {

std::string WriteObj(const Mesh& mesh);  // quads where the grid kept them, else triangles
std::string WriteStl(const Mesh& mesh);  // binary, little-endian
std::string WritePly(const Mesh& mesh);  // binary little-endian, float vertices, triangles
// Flat-shaded three-quarter view, captioned with the box's size in `unit`.
std::string WriteSvg(const Mesh& mesh, const char* unit);

}  // namespace spyr_host

#endif
