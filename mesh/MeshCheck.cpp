#include "mesh/MeshCheck.h"

#include <algorithm>
#include <cmath>

namespace spyr_mesh {
namespace {

// A solid thinner than this share of its wire is a sheet, not a tube.
constexpr double kFlat = 0.01;

// A tube narrower than this many steps of a double at its coordinates is
// drawn by rounding: its faults are the rounding's, not the shape's.
constexpr double kRoundingSteps = 1024;

double D(std::size_t n) { return static_cast<double>(n); }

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
        const double across = std::fabs(wire);  // a negative width's tube is as wide
        const double coordinate = std::max(coil / 2 + across / 2, height);
        const double step = std::nextafter(coordinate, INFINITY) - coordinate;
        if (!(across > 0) || !(across / step < fewest)) continue;
        fewest = across / step;
        r = {coordinate, step, across, fewest < kRoundingSteps};
    }
    return r;
}

Finding LostInRounding(const Rounding& r) {
    return MakeFinding(FindingCode::TubeLostInRounding, {r.wire, r.coordinate, r.step});
}

Finding NotClosed(const Mesh& mesh, const MeshStats& stats, bool rounding) {
    if (mesh.cylinder && stats.sharedEdges == 0 && stats.flippedEdges == 0) {
        return MakeFinding(FindingCode::OpenCylinder, {D(stats.openEdges)});
    }
    const bool meetsItself = stats.sharedEdges > 0 && !rounding;
    return MakeFinding(FindingCode::NotClosed,
                       {D(stats.openEdges), D(stats.sharedEdges), D(stats.flippedEdges), meetsItself ? 1.0 : 0.0});
}

// What is wrong with the solid, in the shape's own terms; `rounding` says
// its tube is drawn by rounding, which then explains what the shape cannot.
bool Fault(const Mesh& mesh, const MeshStats& stats, const SpringFacts& facts, bool rounding, Finding& fault) {
    if (!stats.closed) {
        fault = NotClosed(mesh, stats, rounding);
        return true;
    }
    if (!std::isfinite(stats.volume) || !std::isfinite(stats.area)) {
        fault = MakeFinding(FindingCode::VolumeNotFinite);
        return true;
    }
    const double crossings = D(stats.crossings);
    if (facts.crossesAxis) {
        fault = MakeFinding(FindingCode::CrossesAxis, {crossings, stats.volume});
        return true;
    }
    // Twice the volume over the area is a sheet's thickness, and a round
    // tube's radius: the solid's mean thickness against the wire's.
    const double wireDiameter = std::max(std::fabs(facts.wireTop), std::fabs(facts.wireBtm));
    const double wire = wireDiameter / 2;
    const double thickness = stats.area > 0 ? 2 * stats.volume / stats.area : 0;
    // A wire of unknown width (the facts are the record's alone) is not
    // judged flat.
    if (!std::isnan(wire) && !(thickness >= kFlat * wire)) {
        const double why = facts.rowsFollowHelix || rounding ? NAN : facts.rowStep;
        fault = MakeFinding(FindingCode::LiesFlat, {wire > 0 ? thickness / wire : 0.0, stats.volume, why});
        return true;
    }
    if (facts.turnsOverlap && stats.crossings > 0) {
        fault = MakeFinding(FindingCode::TurnsPassThrough, {facts.pitch, wireDiameter, crossings});
        return true;
    }
    if (facts.turnsOverlap) {
        fault = MakeFinding(FindingCode::TurnsOverlap, {facts.pitch, wireDiameter});
        return true;
    }
    if (stats.crossings > 0) {
        fault = MakeFinding(FindingCode::PassesThroughItself, {crossings, facts.rowsPerTurn});
        return true;
    }
    return false;
}

}  // namespace

std::vector<Finding> ShapeFindings(const Mesh& mesh, const MeshStats& stats, const SpringFacts& facts) {
    std::vector<Finding> out;
    const Rounding rounding = RoundingOf(stats, facts);
    if (mesh.triangles.empty()) {
        // A wire the rounding keeps has faces unless each row lies on the
        // last.
        if (rounding.losesTube) out.push_back(LostInRounding(rounding));
        out.push_back(MakeFinding(FindingCode::NoFaces, {rounding.wire}));
        return out;
    }
    Finding fault = MakeFinding(FindingCode::NoFaces);
    if (Fault(mesh, stats, facts, rounding.losesTube, fault)) {
        if (rounding.losesTube) out.push_back(LostInRounding(rounding));
        out.push_back(fault);
        return out;
    }
    if (!facts.rowsFollowHelix && facts.askedTurns > 0) {
        out.push_back(
            MakeFinding(FindingCode::RowsTooFarApart, {facts.rowStep, facts.turns, facts.pitch, facts.askedTurns}));
    }
    return out;
}

}  // namespace spyr_mesh
