// What the generator makes otherwise than the settings read: the clamps it
// applies, the values it takes in another sense, and a helix drawn with too
// few rows to look like one. The coil is made as the plug-in makes it; this
// says so, with the numbers, so that a host can say it beside the key.
#ifndef SPYR_MESH_TAKENCHECK_H
#define SPYR_MESH_TAKENCHECK_H

#include <vector>

#include "mesh/Findings.h"
#include "mesh/SpringFacts.h"
#include "settings/ShapeSettings.h"

namespace spyr_mesh {

// Findings of kind Taken for the settings the plug-in was handed, as its
// loader leaves them; `facts` are their coil's, at `scale` (0: model units,
// the findings' millimetres NaN). A height at its key's default (0 at the
// top, 255 at the bottom) asks for the end as far out as the wire allows,
// which the clamp gives: it is not reported.
std::vector<Finding> TakenFindings(const spyr::ShapeSettingsRecord& handed, const SpringFacts& facts, double scale);

}  // namespace spyr_mesh

#endif
