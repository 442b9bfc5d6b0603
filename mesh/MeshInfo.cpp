#include "mesh/MeshInfo.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "settings/ValueForms.h"

namespace spyr_mesh {
namespace {

void Line(std::string& out, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

}  // namespace

const char* UnitName(double scale) { return scale > 0 ? "mm" : "model units"; }

std::string MeshInfo(const SpyrPassRecord& record, const Mesh& mesh, const MeshStats& stats, const SpringFacts& spring,
                     double scale) {
    std::string out;
    Line(out, "surface:      %s\n",
         record.SurfaceKind == SPYR_SURFACE_KIND_CYLINDER ? "cylinder (open)" : "capped coil");
    Line(out, "grid:         %d x %d (profile points x rows)\n", record.ProfileCount, record.RowCount);
    if (scale > 0)
        Line(out, "unit:         %s (%.17g mm per model unit)\n", UnitName(scale), scale);
    else
        Line(out, "unit:         %s\n", UnitName(scale));
    Line(out, "vertices:     %zu\n", mesh.vertices.size());
    Line(out, "triangles:    %zu\n", mesh.triangles.size());
    Line(out, "bounding box: [%.12g, %.12g] x [%.12g, %.12g] x [%.12g, %.12g]\n", stats.min.x, stats.max.x, stats.min.y,
         stats.max.y, stats.min.z, stats.max.z);
    Line(out, "closed:       %s\n", stats.closed ? "yes" : "no");
    if (stats.closed)
        Line(out, "volume:       %.12g\n", stats.volume);
    else
        Line(out, "volume:       n/a (open mesh)\n");
    Line(out, "wire diameter: %.12g top, %.12g bottom\n", spring.wireTop, spring.wireBtm);
    Line(out, "coil diameter: %.12g top, %.12g bottom (mean)\n", spring.coilTop, spring.coilBtm);
    Line(out, "free height:  %.12g\n", spring.freeHeight);
    // Where the rows cannot follow the helix, the mesh's turns and what the
    // settings ask for.
    if (spring.rowsFollowHelix) {
        Line(out, "turns:        %.12g\n", spring.turns);
    } else {
        Line(out, "turns:        %.12g (the settings ask for %.12g; %s)\n", spring.turns, spring.askedTurns,
             RowStepWords(spring).c_str());
    }
    std::string asked;
    if (!spring.rowsFollowHelix && !std::isnan(spring.askedPitch)) {
        Line(asked, "the settings ask for %.12g", spring.askedPitch);
    }
    if (std::isnan(spring.pitch))
        Line(out, "pitch:        n/a (no turn%s%s)\n", asked.empty() ? "" : "; ", asked.c_str());
    else if (asked.empty())
        Line(out, "pitch:        %.12g\n", spring.pitch);
    else
        Line(out, "pitch:        %.12g (%s)\n", spring.pitch, asked.c_str());
    return out;
}

}  // namespace spyr_mesh
