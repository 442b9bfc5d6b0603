#include "mesh/TakenCheck.h"

#include <cmath>
#include <cstdint>

#include "geometry/CoilPlan.h"
#include "mesh/SpringDesign.h"
#include "settings/SetupKeys.h"

namespace spyr_mesh {
namespace {

using spyr::ShapeSettingsRecord;

constexpr int kLastCoilAR = 6;    // ARSet's table
constexpr int kLastShapeNum = 6;  // the octagon, the largest the edge table knows

Finding Keyed(FindingCode code, spyr::SetupKey key, std::initializer_list<double> values) {
    Finding f = MakeFinding(code, values);
    f.key = key;
    return f;
}

// Millimetres of `steps` 0-255 steps; NaN without a scale.
double Mm(double steps, double scale) { return scale > 0 ? steps / 128.0 * scale : NAN; }

}  // namespace

std::vector<Finding> TakenFindings(const ShapeSettingsRecord& handed, const SpringFacts& facts, double scale) {
    std::vector<Finding> out;
    ShapeSettingsRecord s = handed;
    spyr::CoilPlan plan;
    spyr::PlanCoil(s, plan);  // clamps s as the generator does

    const struct {
        spyr::SetupKey key;
        int32_t asked, taken, width;
    } diameters[] = {{spyr::kDemtTop, handed.DemtTop, s.DemtTop, s.WidthTop},
                     {spyr::kDemtBtm, handed.DemtBtm, s.DemtBtm, s.WidthBtm}};
    const double cw = std::fabs(static_cast<double>(s.Clockwize));
    for (const auto& d : diameters) {
        if (d.asked == d.taken) continue;
        out.push_back(Keyed(FindingCode::DiameterClamped, d.key,
                            {double(d.asked), double(d.taken), double(d.width),
                             Mm(cw * std::fabs(double(d.asked)), scale), Mm(cw * std::fabs(double(d.taken)), scale)}));
    }
    const struct {
        spyr::SetupKey key;
        int32_t asked, taken, width;
    } heights[] = {{spyr::kZPosTop, handed.ZPosTop, s.ZPosTop, s.WidthTop},
                   {spyr::kZPosBtm, handed.ZPosBtm, s.ZPosBtm, s.WidthBtm}};
    for (const auto& h : heights) {
        if (h.asked == h.taken || h.asked == spyr::kSetupKeys[h.key].defaultValue) continue;
        out.push_back(
            Keyed(FindingCode::HeightClamped, h.key,
                  {double(h.asked), double(h.taken), double(h.width), Mm(double(h.taken) - double(h.asked), scale)}));
    }

    if (s.TotalCoils < 0) {
        Finding f = MakeFinding(FindingCode::NegativeTurns,
                                {s.TotalCoils, -static_cast<double>(s.TotalCoils), s.ShapeArranged ? 1.0 : 0.0});
        f.key = spyr::kTotalCoils;
        out.push_back(f);
    }
    if (s.CoilAR < 0 || s.CoilAR > kLastCoilAR) {
        out.push_back(Keyed(FindingCode::ValueTakenAs, spyr::kCoilAR, {double(s.CoilAR), 0}));
    }
    if (s.ShapeNum > kLastShapeNum) {
        out.push_back(Keyed(FindingCode::ValueTakenAs, spyr::kShapeNum, {double(s.ShapeNum), double(kLastShapeNum)}));
    } else if (s.ShapeNum < 0) {
        out.push_back(Keyed(FindingCode::ValueTakenAs, spyr::kShapeNum, {double(s.ShapeNum), 0}));
    }
    // A negative diameter draws the coil of its magnitude turned half a
    // turn; so does a negative width its wire, unless the other end's is
    // positive, where the tube pinches instead (a shape finding).
    const struct {
        spyr::SetupKey key;
        int32_t value, other;
        bool width;
    } signs[] = {{spyr::kDemtTop, s.DemtTop, 0, false},
                 {spyr::kDemtBtm, s.DemtBtm, 0, false},
                 {spyr::kWidthTop, s.WidthTop, s.WidthBtm, true},
                 {spyr::kWidthBtm, s.WidthBtm, s.WidthTop, true}};
    for (const auto& v : signs) {
        if (v.value >= 0 || (v.width && v.other > 0)) continue;
        out.push_back(Keyed(FindingCode::ValueTakenAs, v.key, {double(v.value), -double(v.value)}));
    }

    if (facts.rowsFollowHelix && facts.turns > 0 && facts.rowsPerTurn < kFewestRowsPerTurn) {
        // The resolution a design would choose, where it draws more rows a
        // turn; arranged, the rows a turn are the settings' own, whatever
        // the resolution.
        double rows = NAN;
        int suggested = ChosenResolution(s, facts.turns, rows);
        if (s.ShapeArranged || !(rows > facts.rowsPerTurn)) {
            suggested = -1;
            rows = NAN;
        }
        out.push_back(MakeFinding(FindingCode::HelixCoarse, {facts.rowsPerTurn, facts.turns, kFewestRowsPerTurn,
                                                             double(suggested), rows, s.ShapeArranged ? 1.0 : 0.0}));
    }
    return out;
}

}  // namespace spyr_mesh
