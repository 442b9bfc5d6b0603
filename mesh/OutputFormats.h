// The files a coil is written as: one table, from which spyr's -o, the C
// interface's export, the page's downloads and the manuals take their lists.
#ifndef SPYR_MESH_OUTPUTFORMATS_H
#define SPYR_MESH_OUTPUTFORMATS_H

#include <cstddef>
#include <string>
#include <string_view>

#include "mesh/Mesh.h"

namespace spyr_mesh {

enum class OutputFormat { Obj, Stl, Ply, Svg, ThreeMf };

struct OutputFormatSpec {
    OutputFormat format;
    std::string_view name;       // "stl": the C interface's word and the file extension
    std::string_view what;       // a few words for a list of formats: "binary", "picture"
    std::string_view mediaType;  // for a download
    bool binary;                 // bytes, not text
    bool floats;                 // holds coordinates as floats, not doubles
    bool mesh;                   // a mesh a slicer takes, not a picture
};

inline constexpr OutputFormatSpec kOutputFormats[] = {
    {OutputFormat::Obj, "obj", "quads", "model/obj", false, false, true},
    {OutputFormat::Stl, "stl", "binary", "model/stl", true, true, true},
    {OutputFormat::Ply, "ply", "binary", "application/octet-stream", true, true, true},
    {OutputFormat::Svg, "svg", "picture", "image/svg+xml", false, false, false},
    {OutputFormat::ThreeMf, "3mf", "millimetres", "model/3mf", true, true, true},
};
inline constexpr std::size_t kOutputFormatCount = sizeof kOutputFormats / sizeof kOutputFormats[0];

// The row of `name`, matched in any case; null when there is none.
const OutputFormatSpec* FindOutputFormat(std::string_view name);

// The names of the formats that hold floats, as a sentence lists them:
// "STL, PLY and 3MF".
std::string FloatFormatNames();

// The coil's file in `format`; `scale` as the mesh was made (0: model units).
std::string WriteOutput(OutputFormat format, const Mesh& mesh, double scale);

}  // namespace spyr_mesh

#endif
