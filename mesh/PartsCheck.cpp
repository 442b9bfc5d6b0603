#include "mesh/PartsCheck.h"

namespace spyr_mesh {

std::size_t CountParts(const Mesh& mesh) { return MeasureSurface(mesh).parts; }

std::vector<Finding> PartFindings(std::size_t parts, const SpringFacts& facts) {
    std::vector<Finding> out;
    // Linear from end to end, the width passes through zero where the two
    // ends' signs differ.
    const bool pinches = facts.wireTop * facts.wireBtm < 0;
    if (pinches) {
        const double at = facts.wireTop / (facts.wireTop - facts.wireBtm);
        out.push_back(MakeFinding(FindingCode::TubePinches, {at, facts.wireTop, facts.wireBtm}));
    }
    if (parts > 1) {
        out.push_back(MakeFinding(FindingCode::SeveralParts, {static_cast<double>(parts), pinches ? 1.0 : 0.0}));
    }
    return out;
}

}  // namespace spyr_mesh
