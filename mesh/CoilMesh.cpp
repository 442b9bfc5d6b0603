#include "mesh/CoilMesh.h"

#include "mesh/FloatCheck.h"
#include "mesh/MeshCheck.h"
#include "mesh/PartsCheck.h"
#include "mesh/ScaleCheck.h"
#include "mesh/TakenCheck.h"

namespace spyr_mesh {
namespace {

SpringFacts FactsOf(const spyr::ShapeSettingsRecord* handed, const MeshStats& stats, double scale) {
    return handed != nullptr ? SpringFactsOf(*handed, stats, scale) : RecordFacts(stats);
}

void Append(std::vector<Finding>& to, const std::vector<Finding>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

bool RefusesAll(const CoilMesh& coil) {
    return Find(coil.findings, FindingCode::ScaleTooLarge) != nullptr ||
           Find(coil.findings, FindingCode::VolumeTooLarge) != nullptr;
}

bool RefusesFloats(const CoilMesh& coil) { return AnyOfKind(coil.findings, FindingKind::Refusal); }

CoilMesh MakeCoilMesh(const SpyrPassRecord& record, const spyr::ShapeSettingsRecord* handed, double scale) {
    CoilMesh c;
    MeshStats surface;
    c.mesh = BuildMesh(record, surface);
    c.stats = surface;
    c.stats.crossings = CountCrossings(c.mesh);
    c.facts = FactsOf(handed, c.stats, 0);
    std::vector<Finding> shape = ShapeFindings(c.mesh, c.stats, c.facts);
    if (scale > 0) {
        const MeshStats model = c.stats;
        ScaleMesh(c.mesh, scale);
        // A scale multiplies the coordinates; which faces cross is the
        // plug-in's grid's, counted once, in model units.
        c.stats = Remeasure(c.mesh, model);
        const ScaleVerdict verdict = CheckScale(model, c.stats, scale);
        c.findings = verdict.findings;
        c.facts = FactsOf(handed, c.stats, scale);
        // Judged again in millimetres, so that the findings quote them, where
        // the check's arithmetic holds at this scale; elsewhere the judgement
        // in model units stands, so that a scale alone never gives a shape a
        // fault.
        if (verdict.checksHold) {
            shape = ShapeFindings(c.mesh, c.stats, c.facts);
            SetLengthScale(shape, scale);
        } else if (!shape.empty()) {
            shape.push_back(MakeFinding(FindingCode::ShapeInModelUnits));
        }
    }
    if (!RefusesFloats(c)) Append(c.findings, FloatLoss(c.stats, RoundToFloats(c.mesh, c.stats)));
    Append(c.findings, shape);
    std::vector<Finding> parts = PartFindings(c.stats.parts, c.facts);
    SetLengthScale(parts, scale > 0 ? scale : 0);  // the facts are in millimetres at every scale
    Append(c.findings, parts);
    if (handed != nullptr) Append(c.findings, TakenFindings(*handed, c.facts, scale));
    return c;
}

}  // namespace spyr_mesh
