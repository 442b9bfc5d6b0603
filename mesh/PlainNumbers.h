// Numbers for files and words that are read everywhere (OBJ, SVG, 3MF, the
// facts): printf's forms with "." as the decimal mark, whatever the
// process's locale says.
#ifndef SPYR_MESH_PLAINNUMBERS_H
#define SPYR_MESH_PLAINNUMBERS_H

#include <string>

namespace spyr_mesh {

std::string PlainG(double v, int digits);        // "%.*g"
std::string PlainFixed(double v, int decimals);  // "%.*f"
// The fewest significant digits ("%.*g") that read back as `v` exactly.
std::string PlainFloat(float v);

}  // namespace spyr_mesh

#endif
