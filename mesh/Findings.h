// What a generation finds worth telling a user, as data: a stable code and
// its numbers. Each host words them itself, in its own terms; nothing here
// is text for a person.
#ifndef SPYR_MESH_FINDINGS_H
#define SPYR_MESH_FINDINGS_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace spyr_mesh {

// The numbers are the C interface's too: never renumbered, new ones at the
// end.
enum class FindingCode : int {
    // The settings, as the plug-in reads them.
    NoFile = 1,         // nothing at the path: every key takes its default
    Directory,          // the path is a directory: the same
    Empty,              // the file is empty: the same
    InvalidText,        // not valid text in its encoding (text): read as empty
    NoSetupKeys,        // no [Setup] section with any of the keys
    UnreadableValue,    // key's text cannot be read: default, otherSeparator
    PluginSeparator,    // the plug-in read decimals with another separator (text)
    RecordNotSettings,  // the record is not the coil of the settings: the facts are the record's alone
    // A scale at which the numbers would not be finite: nothing is written.
    ScaleTooLarge,           // scale: coordinates
    ScaleTooLargeForFloats,  // scale, largest, limit: STL's and PLY's floats
    VolumeTooLarge,          // scale: the volume as a double
    // A scale at which a number type loses precision.
    FloatsSubnormal,   // scale, largest: coordinates as floats
    DoublesSubnormal,  // scale, largest: coordinates as doubles
    VolumeSubnormal,   // scale, largest, volume
    // What rounding every coordinate to a float loses.
    FloatFacesCollapse,  // count
    FloatFacesTurnOver,  // count
    FloatNotClosed,      // open/shared/flipped edges before and now
    FloatEdgesChange,    // the same, for a mesh that was not closed
    FloatVolumeChange,   // volume, was
    // What is wrong with the solid for a slicer.
    TubeLostInRounding,  // wire, coordinate, step: said before the fault it explains
    NoFaces,
    OpenCylinder,     // open edges
    NotClosed,        // open, shared, flipped edges, meetsItself
    VolumeNotFinite,  //
    // A shape finding's "scale" is that of its lengths: millimetres per model
    // unit, 0 for model units (SetLengthScale).
    CrossesAxis,          // crossings, volume, scale
    LiesFlat,             // thickness (of the wire's), volume, rowStep (NaN: not the cause), scale
    TurnsPassThrough,     // pitch, wire, crossings, scale
    TurnsOverlap,         // pitch, wire, scale
    PassesThroughItself,  // crossings, rowsPerTurn
    RowsTooFarApart,      // rowStep, turns, pitch, askedTurns, scale
    ShapeInModelUnits,    // the shape was judged before the scale
    // The settings again: Spyr's own section, which the plug-in never reads.
    UnreadableScale,  // [Spyr] Scale's text cannot be read (text): otherSeparator
    // What the generator makes otherwise than the settings read; lengths in
    // millimetres are NaN without a scale.
    DiameterClamped,  // key: asked, taken, width, askedMm, takenMm (mean coil diameters)
    HeightClamped,    // key: asked, taken, width, movedMm
    NegativeTurns,    // asked, taken (turns, or rows a turn when arranged), arranged
    ValueTakenAs,     // key: asked, taken
    HelixCoarse,      // rowsPerTurn, turns, fewest, suggested (a CoilAR, or -1), suggestedRowsPerTurn, arranged
    // The shape again.
    TubePinches,   // at (the share of the way down), wireTop, wireBtm (signed), scale
    SeveralParts,  // parts, pinches
};

enum class FindingKind {
    Settings,
    Refusal,         // the mesh cannot be written at this scale
    ScalePrecision,  // what the scale does to the number types
    FloatPrecision,  // what STL's and PLY's floats lose
    Shape,
    Taken,  // a value the generator clamps or takes in another sense, a helix drawn coarsely
};

constexpr std::size_t kFindingValues = 8;

struct Finding {
    FindingCode code = FindingCode::NoFile;
    double values[kFindingValues] = {};  // named by FindingInfo::values
    int key = -1;                        // the settings key concerned, or -1
    std::string text;                    // the settings text concerned, or ""
};

struct FindingInfo {
    FindingCode code;
    const char* name;  // "float-faces-collapse": stable
    FindingKind kind;
    const char* values[kFindingValues];  // each number's name; null past the last
};

// Null for a number that is no code.
const FindingInfo* InfoOf(int code);
const FindingInfo& InfoOf(FindingCode code);
const char* KindName(FindingKind kind);  // "settings", "refusal", ...
std::size_t ValueCount(const FindingInfo& info);

Finding MakeFinding(FindingCode code, std::initializer_list<double> values = {});

// Sets the "scale" of the shape findings that have one: the millimetres per
// model unit their lengths are in, 0 for model units.
void SetLengthScale(std::vector<Finding>& findings, double scale);
// That scale, 0 for a finding without one.
double LengthScale(const Finding& f);

// The first finding of `code`, or null.
const Finding* Find(const std::vector<Finding>& findings, FindingCode code);
bool AnyOfKind(const std::vector<Finding>& findings, FindingKind kind);

}  // namespace spyr_mesh

#endif
