/*
 * Holds one table row for each finding code, giving its stable name, its kind and the names of its
 * numbers, with the functions that make findings and search them. A Finding stores only bare
 * doubles, so what each one means comes from the row its code selects, and the two must agree in
 * order. The searches by kind and the length scale functions go through InfoOf for that row. The
 * table is constant; findings belong to the caller.
 */
#include "mesh/Findings.h"

namespace spyr_mesh {
namespace {

using K = FindingKind;
using C = FindingCode;

// In the codes' order: a code's row is at its number less one.
constexpr FindingInfo kInfo[] = {
    {C::NoFile, "no-file", K::Settings, {}},
    {C::Directory, "directory", K::Settings, {}},
    {C::Empty, "empty", K::Settings, {}},
    {C::InvalidText, "invalid-text", K::Settings, {}},
    {C::NoSetupKeys, "no-setup-keys", K::Settings, {}},
    {C::UnreadableValue, "unreadable-value", K::Settings, {"default", "otherSeparator"}},
    {C::PluginSeparator, "plugin-separator", K::Settings, {}},
    {C::RecordNotSettings, "record-not-settings", K::Settings, {}},
    {C::ScaleTooLarge, "scale-too-large", K::Refusal, {"scale"}},
    {C::ScaleTooLargeForFloats, "scale-too-large-for-floats", K::Refusal, {"scale", "largest", "limit"}},
    {C::VolumeTooLarge, "volume-too-large", K::Refusal, {"scale"}},
    {C::FloatsSubnormal, "floats-subnormal", K::ScalePrecision, {"scale", "largest"}},
    {C::DoublesSubnormal, "doubles-subnormal", K::ScalePrecision, {"scale", "largest"}},
    {C::VolumeSubnormal, "volume-subnormal", K::ScalePrecision, {"scale", "largest", "volume"}},
    {C::FloatFacesCollapse, "float-faces-collapse", K::FloatPrecision, {"count"}},
    {C::FloatFacesTurnOver, "float-faces-turn-over", K::FloatPrecision, {"count"}},
    {C::FloatNotClosed,
     "float-not-closed",
     K::FloatPrecision,
     {"openEdgesBefore", "openEdges", "sharedEdgesBefore", "sharedEdges", "flippedEdgesBefore", "flippedEdges"}},
    {C::FloatEdgesChange,
     "float-edges-change",
     K::FloatPrecision,
     {"openEdgesBefore", "openEdges", "sharedEdgesBefore", "sharedEdges", "flippedEdgesBefore", "flippedEdges"}},
    {C::FloatVolumeChange, "float-volume-change", K::FloatPrecision, {"volume", "volumeBefore"}},
    {C::TubeLostInRounding, "tube-lost-in-rounding", K::Shape, {"wire", "coordinate", "step"}},
    {C::NoFaces, "no-faces", K::Shape, {"wire"}},
    {C::OpenCylinder, "open-cylinder", K::Shape, {"openEdges"}},
    {C::NotClosed, "not-closed", K::Shape, {"openEdges", "sharedEdges", "flippedEdges", "meetsItself"}},
    {C::VolumeNotFinite, "volume-not-finite", K::Shape, {}},
    {C::CrossesAxis, "crosses-axis", K::Shape, {"crossings", "volume", "scale"}},
    {C::LiesFlat, "lies-flat", K::Shape, {"thickness", "volume", "rowStep", "scale"}},
    {C::TurnsPassThrough, "turns-pass-through", K::Shape, {"pitch", "wire", "crossings", "scale"}},
    {C::TurnsOverlap, "turns-overlap", K::Shape, {"pitch", "wire", "scale"}},
    {C::PassesThroughItself, "passes-through-itself", K::Shape, {"crossings", "rowsPerTurn"}},
    {C::RowsTooFarApart, "rows-too-far-apart", K::Shape, {"rowStep", "turns", "pitch", "askedTurns", "scale"}},
    {C::ShapeInModelUnits, "shape-in-model-units", K::Shape, {}},
    {C::UnreadableScale, "unreadable-scale", K::Settings, {"otherSeparator"}},
    {C::DiameterClamped, "diameter-clamped", K::Taken, {"asked", "taken", "width", "askedMm", "takenMm"}},
    {C::HeightClamped, "height-clamped", K::Taken, {"asked", "taken", "width", "movedMm"}},
    {C::NegativeTurns, "negative-turns", K::Taken, {"asked", "taken", "arranged"}},
    {C::ValueTakenAs, "value-taken-as", K::Taken, {"asked", "taken"}},
    {C::HelixCoarse,
     "helix-coarse",
     K::Taken,
     {"rowsPerTurn", "turns", "fewest", "suggested", "suggestedRowsPerTurn", "arranged"}},
    {C::TubePinches, "tube-pinches", K::Shape, {"at", "wireTop", "wireBtm", "scale"}},
    {C::SeveralParts, "several-parts", K::Shape, {"parts", "pinches"}},
};

// Expects the codes 1, 2, 3 and so on down the rows, so a swapped, repeated or skipped row stops
// the build. It sees only the rows present: a new code needs its row added with it.
constexpr bool InOrder() {
    int n = 1;
    for (const FindingInfo& s : kInfo) {
        if (static_cast<int>(s.code) != n++) return false;
    }
    return true;
}
static_assert(InOrder(), "a code's row is at its number less one");

// Also the highest code with a row, since the rows start at 1 without gaps.
constexpr int kCount = static_cast<int>(sizeof kInfo / sizeof kInfo[0]);

}  // namespace

// Takes any int: 1 gives row 0, while 0, negatives and kCount + 1 give null.
const FindingInfo* InfoOf(int code) { return code >= 1 && code <= kCount ? &kInfo[code - 1] : nullptr; }

// Indexes without a range check, so the code must have a row; a raw number goes through the int
// overload.
const FindingInfo& InfoOf(FindingCode code) { return kInfo[static_cast<int>(code) - 1]; }

const char* KindName(FindingKind kind) {
    switch (kind) {
        case K::Settings: return "settings";
        case K::Refusal: return "refusal";
        case K::ScalePrecision: return "scale-precision";
        case K::FloatPrecision: return "float-precision";
        case K::Taken: return "taken";
        // Leaves the switch for the last return, so that every path returns a name.
        case K::Shape: break;
    }
    return "shape";
}

// Names fill a row from the front, so the first null ends them. The bound is tested first because
// a row using all eight places has no null.
std::size_t ValueCount(const FindingInfo& info) {
    std::size_t n = 0;
    while (n < kFindingValues && info.values[n] != nullptr) ++n;
    return n;
}

// Values go in by position, in the order of the code's row: {2.0, 2.5} for FloatVolumeChange sets
// volume 2.0 and volumeBefore 2.5. Places not given stay 0, and key and text keep their defaults
// for the caller to fill.
Finding MakeFinding(FindingCode code, std::initializer_list<double> values) {
    Finding f;
    f.code = code;
    std::size_t i = 0;
    for (const double v : values) {
        // Values past the eighth are dropped, not written beyond the array.
        if (i < kFindingValues) f.values[i++] = v;
    }
    return f;
}

void SetLengthScale(std::vector<Finding>& findings, double scale) {
    for (Finding& f : findings) {
        const FindingInfo& info = InfoOf(f.code);
        for (std::size_t i = 0; i < ValueCount(info); ++i) {
            // Refusals and scale precision findings also name a "scale", which must stay as it was
            // made, hence the test on kind. The place varies by row: values[2] for CrossesAxis,
            // values[3] for TurnsPassThrough. Comparing through std::string compares the text, not
            // the pointers.
            if (std::string(info.values[i]) == "scale" && info.kind == FindingKind::Shape) f.values[i] = scale;
        }
    }
}

// A result of 0 can mean either model units or a finding that has no length scale.
double LengthScale(const Finding& f) {
    const FindingInfo& info = InfoOf(f.code);
    if (info.kind != FindingKind::Shape) return 0;
    for (std::size_t i = 0; i < ValueCount(info); ++i) {
        if (std::string(info.values[i]) == "scale") return f.values[i];
    }
    return 0;
}

// The pointer is into the caller's vector, so it lasts only until that vector reallocates or is
// destroyed.
const Finding* Find(const std::vector<Finding>& findings, FindingCode code) {
    for (const Finding& f : findings) {
        if (f.code == code) return &f;
    }
    return nullptr;
}

// False for an empty list.
bool AnyOfKind(const std::vector<Finding>& findings, FindingKind kind) {
    for (const Finding& f : findings) {
        if (InfoOf(f.code).kind == kind) return true;
    }
    return false;
}

}  // namespace spyr_mesh
