#include "mesh/MeshCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace spyr_mesh {
namespace {

std::string Format(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// A solid thinner than this share of its wire is a sheet, not a tube.
constexpr double kFlat = 0.01;

std::string NotClosed(const Mesh& mesh, const MeshStats& stats) {
    std::string what;
    auto add = [&](std::size_t n, const char* one, const char* many) {
        if (n == 0) return;
        if (!what.empty()) what += ", ";
        what += n == 1 ? std::string(one) : Format(many, n);
    };
    add(stats.openEdges, "1 edge borders a single face", "%zu edges border a single face");
    add(stats.sharedEdges, "1 edge is shared by more than two faces", "%zu edges are shared by more than two faces");
    add(stats.flippedEdges, "1 edge joins faces that disagree about outside",
        "%zu edges join faces that disagree about outside");
    if (mesh.cylinder && stats.sharedEdges == 0 && stats.flippedEdges == 0) {
        return "the mesh is open (isCylinder: no end caps): " + what +
               ", so it encloses no volume until a slicer closes it";
    }
    if (stats.sharedEdges > 0) what += " (where the tube meets itself)";
    return "the mesh is not a closed surface: " + what + "; a slicer must repair it before it can slice it";
}

}  // namespace

std::string SlicerWarning(const Mesh& mesh, const MeshStats& stats, const SpringFacts& facts) {
    if (mesh.triangles.empty()) return "the mesh has no faces (the tube has no width): there is nothing to print";
    if (!stats.closed) return NotClosed(mesh, stats);
    if (!std::isfinite(stats.volume) || !std::isfinite(stats.area)) {
        return "the mesh's volume is not a finite number: its coordinates overflow";
    }
    const std::string crossings =
        stats.crossings == 1 ? "1 pair of faces intersects" : Format("%zu pairs of faces intersect", stats.crossings);
    if (facts.crossesAxis) {
        return Format(
            "the tube reaches across the coil's axis, where its surface folds through itself (%s): its "
            "faces cannot all point outward and its volume (%.6g) does not measure the solid; a slicer "
            "must repair it",
            crossings.c_str(), stats.volume);
    }
    // Twice the volume over the area is a sheet's thickness, and a round
    // tube's radius: the solid's mean thickness against the wire's.
    const double wire = std::max(facts.wireTop, facts.wireBtm) / 2;
    const double thickness = stats.area > 0 ? 2 * stats.volume / stats.area : 0;
    if (!(thickness >= kFlat * wire)) {
        return Format(
            "the tube lies flat: the solid is on average %.2g of its wire's thickness (volume %.6g), "
            "next to nothing to print",
            wire > 0 ? thickness / wire : 0.0, stats.volume);
    }
    if (facts.turnsOverlap) {
        return Format(
            "consecutive turns pass through each other (pitch %.6g, wire diameter %.6g; %s): a slicer "
            "must merge them into one solid",
            facts.pitch, std::max(facts.wireTop, facts.wireBtm), crossings.c_str());
    }
    if (stats.crossings > 0) {
        return Format(
            "the surface passes through itself (%s; %.3g rows a turn): a slicer must merge the tube "
            "into one solid",
            crossings.c_str(), facts.rowsPerTurn);
    }
    return "";
}

}  // namespace spyr_mesh
