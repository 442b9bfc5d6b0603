// Just enough JSON to answer the page and the add-on: strings escaped,
// numbers exact, a non-finite number as null.
#ifndef SPYR_MESH_JSON_H
#define SPYR_MESH_JSON_H

#include <string>
#include <string_view>

namespace spyr_mesh {

void AppendJsonString(std::string& out, std::string_view text);
std::string JsonNumber(double v);

}  // namespace spyr_mesh

#endif
