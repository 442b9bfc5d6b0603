/*
 * Looks up output formats in the kOutputFormats table, by name or by whether they hold floats, and
 * hands a mesh to the chosen format's writer.
 */
#include "mesh/OutputFormats.h"

#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"

namespace spyr_mesh {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of the locale; other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

const OutputFormatSpec* FindOutputFormat(std::string_view name) {
    for (const OutputFormatSpec& f : kOutputFormats) {
        if (SameLetters(f.name, name)) return &f;
    }
    return nullptr;
}

std::string FloatFormatNames() {
    std::string names, last;
    for (const OutputFormatSpec& f : kOutputFormats) {
        if (!f.floats) continue;
        // Each name is held back until the next turns up, so the final one can follow "and": "STL,
        // PLY" is joined when 3MF arrives.
        if (!last.empty()) names += (names.empty() ? "" : ", ") + last;
        last.clear();
        for (const char c : f.name) last += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return names.empty() ? last : names + " and " + last;
}

std::string WriteOutput(OutputFormat format, const Mesh& mesh, double scale) {
    switch (format) {
        case OutputFormat::Obj: return WriteObj(mesh);
        case OutputFormat::Stl: return WriteStl(mesh);
        case OutputFormat::Ply: return WritePly(mesh);
        case OutputFormat::ThreeMf: return Write3mf(mesh);
        case OutputFormat::Svg: break;
    }
    // `scale` only picks the caption's unit; no coordinates are scaled here.
    return WriteSvg(mesh, UnitName(scale));
}

}  // namespace spyr_mesh
