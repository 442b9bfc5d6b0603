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

// A tube narrower than this many steps of a double at its coordinates is
// drawn by rounding: its faults are the rounding's, not the shape's.
constexpr double kRoundingSteps = 1024;

// Where the tube is narrowest against the rounding of its coordinates: at
// the end whose wire spans the fewest steps of a double at that end's
// largest coordinate (its centre line's distance from the axis plus the
// tube, or the height).
struct Rounding {
    double coordinate = 0, step = 0, wire = 0;
    bool losesTube = false;
};

Rounding RoundingOf(const MeshStats& stats, const SpringFacts& facts) {
    const double height = std::max(std::fabs(stats.min.z), std::fabs(stats.max.z));
    Rounding r;
    double fewest = INFINITY;
    for (const auto& [wire, coil] : {std::pair{facts.wireTop, facts.coilTop}, {facts.wireBtm, facts.coilBtm}}) {
        const double coordinate = std::max(coil / 2 + wire / 2, height);
        const double step = std::nextafter(coordinate, INFINITY) - coordinate;
        if (!(wire > 0) || !(wire / step < fewest)) continue;
        fewest = wire / step;
        r = {coordinate, step, wire, fewest < kRoundingSteps};
    }
    return r;
}

std::string LostInRounding(const Rounding& r) {
    return Format(
        "the tube (%.3g wide) is lost in the rounding of coordinates of %.3g, where a double holds steps of %.3g",
        r.wire, r.coordinate, r.step);
}

std::string NotClosed(const Mesh& mesh, const MeshStats& stats, bool rounding) {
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
    if (stats.sharedEdges > 0 && !rounding) what += " (where the tube meets itself)";
    return "the mesh is not a closed surface: " + what + "; a slicer must repair it before it can slice it";
}

// What is wrong with the solid, in the shape's own terms; `rounding` says
// its tube is drawn by rounding, which then explains what the shape cannot.
std::string Fault(const Mesh& mesh, const MeshStats& stats, const SpringFacts& facts, bool rounding) {
    if (!stats.closed) return NotClosed(mesh, stats, rounding);
    if (!std::isfinite(stats.volume) || !std::isfinite(stats.area)) {
        return "the mesh's volume is not a finite number: its coordinates overflow";
    }
    // Only faces found to cross are counted, and the words claim no more.
    const std::string crossings =
        stats.crossings == 1 ? "1 pair of faces intersects" : Format("%zu pairs of faces intersect", stats.crossings);
    if (facts.crossesAxis) {
        const std::string fold =
            stats.crossings > 0 ? ", so its surface folds through itself (" + crossings + ")" : std::string();
        return Format(
            "the tube reaches across the coil's axis, where its side beyond the axis sweeps backwards%s: its faces "
            "cannot all point outward and its volume (%.6g) does not measure the solid; a slicer must repair it",
            fold.c_str(), stats.volume);
    }
    // Twice the volume over the area is a sheet's thickness, and a round
    // tube's radius: the solid's mean thickness against the wire's.
    const double wireDiameter = std::max(facts.wireTop, facts.wireBtm);
    const double wire = wireDiameter / 2;
    const double thickness = stats.area > 0 ? 2 * stats.volume / stats.area : 0;
    if (!(thickness >= kFlat * wire)) {
        const std::string why =
            facts.rowsFollowHelix || rounding
                ? std::string()
                : RowStepWords(facts) + ", too far for the faces between rows to follow the helix; ";
        return Format(
            "the tube lies flat: %sthe solid is on average %.2g of its wire's thickness (volume %.6g), next to "
            "nothing to print",
            why.c_str(), wire > 0 ? thickness / wire : 0.0, stats.volume);
    }
    if (facts.turnsOverlap && stats.crossings > 0) {
        return Format(
            "consecutive turns pass through each other (pitch %.6g, wire diameter %.6g; %s): a slicer must merge "
            "them into one solid",
            facts.pitch, wireDiameter, crossings.c_str());
    }
    if (facts.turnsOverlap) {
        return Format(
            "consecutive turns overlap (pitch %.6g, wire diameter %.6g): their cross-sections in a plane through "
            "the axis overlap, though no faces were found to cross; a slicer must merge them into one solid",
            facts.pitch, wireDiameter);
    }
    if (stats.crossings > 0) {
        const std::string rows = std::isnan(facts.rowsPerTurn) ? "" : Format("; %.3g rows a turn", facts.rowsPerTurn);
        return Format("the surface passes through itself (%s%s): a slicer must merge the tube into one solid",
                      crossings.c_str(), rows.c_str());
    }
    return "";
}

}  // namespace

std::string SlicerWarning(const Mesh& mesh, const MeshStats& stats, const SpringFacts& facts) {
    const Rounding rounding = RoundingOf(stats, facts);
    if (mesh.triangles.empty()) {
        if (rounding.wire > 0)
            return "the mesh has no faces: " + LostInRounding(rounding) + "; there is nothing to print";
        return "the mesh has no faces (the tube has no width): there is nothing to print";
    }
    const std::string fault = Fault(mesh, stats, facts, rounding.losesTube);
    if (!fault.empty()) return rounding.losesTube ? LostInRounding(rounding) + ": " + fault : fault;
    if (!facts.rowsFollowHelix && facts.askedTurns > 0) {
        const std::string pitch = std::isnan(facts.pitch) ? "" : Format(" (pitch %.6g)", facts.pitch);
        return Format(
            "the rows are too far apart to follow the helix: %s, so the mesh makes %.6g turns%s where the settings "
            "ask for %.6g",
            RowStepWords(facts).c_str(), facts.turns, pitch.c_str(), facts.askedTurns);
    }
    return "";
}

}  // namespace spyr_mesh
