/*
 * Builds a text report of a mesh, appending line after line to one string through Line. Nothing is
 * measured here: counts, bounds and spring facts arrive ready made, and the code only chooses the
 * wording. `scale` affects the unit line alone, so the coordinates must already be in that unit.
 * Where the rows miss the helix, the turns and pitch lines also give what the settings ask for.
 */
#include "mesh/MeshInfo.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

#include "mesh/PlainNumbers.h"

namespace spyr_mesh {
namespace {

// fmt's forms are printf's, and never the locale's.
template <typename... Args>
void Line(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
    // Adds no line break of its own, so a format ends in "\n" or, as for `asked` below, builds
    // part of a line.
    fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

// The turns come from TotalCoils, a float: where they are one, the shortest
// text that reads back to it (0.45, not 0.449999988079).
std::string Turns(double v) {
    // Narrowing and widening again gives the same double only if `v` was a float to begin with; a
    // true double 0.45 fails the test and gets twelve digits.
    const float f = static_cast<float>(v);
    if (std::isfinite(v) && static_cast<double>(f) == v) return PlainFloat(f);
    return fmt::format("{:.12g}", v);
}

}  // namespace

const char* UnitName(double scale) { return scale > 0 ? "mm" : "model units"; }

std::string MeshInfo(const SpyrPassRecord& record, const Mesh& mesh, const MeshStats& stats, const SpringFacts& spring,
                     double scale) {
    std::string out;
    Line(out, "surface:      {}\n",
         record.SurfaceKind == SPYR_SURFACE_KIND_CYLINDER ? "cylinder (open)" : "capped coil");
    Line(out, "grid:         {} x {} (profile points x rows)\n", record.ProfileCount, record.RowCount);
    if (scale > 0)
        Line(out, "unit:         {} ({:.17g} mm per model unit)\n", UnitName(scale), scale);
    else
        Line(out, "unit:         {}\n", UnitName(scale));
    Line(out, "vertices:     {}\n", mesh.vertices.size());
    Line(out, "triangles:    {}\n", mesh.triangles.size());
    Line(out, "bounding box: [{:.12g}, {:.12g}] x [{:.12g}, {:.12g}] x [{:.12g}, {:.12g}]\n", stats.min.x, stats.max.x,
         stats.min.y, stats.max.y, stats.min.z, stats.max.z);
    Line(out, "closed:       {}\n", stats.closed ? "yes" : "no");
    // An open surface encloses nothing, so its volume figure would mean nothing.
    if (stats.closed)
        Line(out, "volume:       {:.12g}\n", stats.volume);
    else
        Line(out, "volume:       n/a (open mesh)\n");
    Line(out, "wire diameter: {:.12g} top, {:.12g} bottom\n", spring.wireTop, spring.wireBtm);
    Line(out, "coil diameter: {:.12g} top, {:.12g} bottom (mean)\n", spring.coilTop, spring.coilBtm);
    Line(out, "free height:  {:.12g}\n", spring.freeHeight);
    // Where the rows cannot follow the helix, the mesh's turns and what the
    // settings ask for.
    if (spring.rowsFollowHelix) {
        Line(out, "turns:        {}\n", Turns(spring.turns));
    } else {
        Line(out, "turns:        {} (the settings ask for {}; {})\n", Turns(spring.turns), Turns(spring.askedTurns),
             RowStepWords(spring));
    }
    std::string asked;
    // Stays empty when the rows follow the helix or no pitch was asked for, and so also serves
    // below as the flag for the bracketed note.
    if (!spring.rowsFollowHelix && !std::isnan(spring.askedPitch)) {
        Line(asked, "the settings ask for {:.12g}", spring.askedPitch);
    }
    if (std::isnan(spring.pitch))
        Line(out, "pitch:        n/a (no turn{}{})\n", asked.empty() ? "" : "; ", asked);
    else if (asked.empty())
        Line(out, "pitch:        {:.12g}\n", spring.pitch);
    else
        Line(out, "pitch:        {:.12g} ({})\n", spring.pitch, asked);
    return out;
}

}  // namespace spyr_mesh
