#include "mesh/CoilMesh.h"

#include "mesh/FloatCheck.h"
#include "mesh/MeshCheck.h"
#include "mesh/MeshWriters.h"
#include "mesh/ScaleCheck.h"

namespace spyr_mesh {
namespace {

// What STL's and PLY's floats lose of the mesh, read back from the file as
// it will be written, after what the scale does to the numbers.
void AddFloatLoss(CoilMesh& c) {
    const std::string lost = FloatLoss(c.stats, ReadBackStl(WriteStl(c.mesh)));
    if (lost.empty()) return;
    c.floatWarning = lost;
    c.scaleWarning += (c.scaleWarning.empty() ? "" : "; ") + lost;
}

}  // namespace

CoilMesh MakeCoilMesh(const SpyrPassRecord& record, const spyr::ShapeSettingsRecord& handed, double scale, bool floats,
                      bool doubles) {
    CoilMesh c;
    c.mesh = BuildMesh(record);
    c.stats = Measure(c.mesh);
    c.facts = SpringFactsOf(handed, c.stats, 0);
    c.shapeWarning = SlicerWarning(c.mesh, c.stats, c.facts);
    if (!(scale > 0)) {
        if (floats) AddFloatLoss(c);
        return c;
    }

    const MeshStats shape = c.stats;
    ScaleMesh(c.mesh, scale);
    c.stats = Measure(c.mesh);
    const ScaleVerdict verdict = CheckScale(shape, c.stats, scale, floats, doubles);
    c.refusal = verdict.refusal;
    c.scaleWarning = verdict.warning;
    c.facts = SpringFactsOf(handed, c.stats, scale);
    // Judged again in millimetres, so that the warning quotes them, where
    // the check's arithmetic holds at this scale; elsewhere the judgement in
    // model units stands, so that a scale alone never gives a shape a fault.
    if (verdict.checksHold) {
        c.shapeWarning = SlicerWarning(c.mesh, c.stats, c.facts);
    } else if (!c.shapeWarning.empty()) {
        c.shapeWarning += " (measured in model units)";
    }
    if (floats && c.refusal.empty()) AddFloatLoss(c);
    return c;
}

}  // namespace spyr_mesh
