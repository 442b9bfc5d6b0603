// A spring in millimetres worked out as the fourteen keys and a scale: the
// inverse of SpringFacts, which then says what the keys really give, so the
// two cannot disagree. A size that cannot be made is not refused: the
// design says why, and makes the nearest that can be.
#ifndef SPYR_MESH_SPRINGDESIGN_H
#define SPYR_MESH_SPRINGDESIGN_H

#include "mesh/SpringFacts.h"
#include "settings/SetupKeys.h"
#include "settings/ShapeSettings.h"

namespace spyr_mesh {

struct SpringAsked {
    double coilTop = 0, coilBtm = 0;  // outer diameters, or mean ones when `mean`
    bool mean = false;
    double wireTop = 0, wireBtm = 0;
    double freeHeight = 0;
    double turns = 0;
    double pitch = 0;   // above 0: asked instead of the turns
    int direction = 1;  // Clockwize, 1 or -1
    int corners = 0;    // 0 for a round wire, or 3 to 8
    bool rotated = false;
    bool open = false;
    int resolution = -1;  // CoilAR 0 to 6, or -1: chosen for the turns
};

// The numbers are the C interface's too: never renumbered, new ones at the
// end.
enum class DesignCode : int {
    Met = 0,
    NotPositive,   // 0 or less
    BelowStep,     // thinner than one step of the keys at the spring's scale
    CrossesAxis,   // a coil too narrow for its wire
    TooShort,      // lower than the wire at the two ends
    TurnsOverlap,  // consecutive turns would pass through each other
    TooManyTurns,  // more than the grid's rows can follow
    TooLarge,      // coordinates beyond what floats hold
    TooSmall,      // coordinates below the floats' precision
};

enum DesignSize : int {
    kOuterTop,
    kOuterBtm,
    kMeanTop,
    kMeanBtm,
    kWireTop,
    kWireBtm,
    kFreeHeight,
    kTurns,
    kPitch,
    kDesignSizeCount
};

// "" for a number that is no code or size.
const char* DesignCodeName(int code);
const char* DesignSizeName(int size);

// The scales a design keeps to: within them every coordinate of the mesh,
// its volume and the slicer check's arithmetic stay well inside the floats
// and doubles.
constexpr double kSmallestScale = 1e-30, kLargestScale = 1e30;

struct SpringDesign {
    double values[spyr::kSetupKeyCount] = {};  // as ReadKeyValue gives them (TotalCoils in tenths)
    spyr::ShapeSettingsRecord settings{};      // the same, as the plug-in's loader leaves them
    double scale = 0;                          // millimetres per model unit
    double step = 0;                           // one step of the integer keys, in millimetres
    SpringFacts facts;                         // of the settings at the scale
    double sizes[kDesignSizeCount] = {};       // what the facts give
    DesignCode codes[kDesignSizeCount] = {};   // for the sizes asked
    double nearest[kDesignSizeCount] = {};     // the size asked where met, else what the keys give
    bool met = true;
    bool smooth = true;  // at least kFewestRowsPerTurn rows a turn: no coarse helix
};

// `asked` holds finite numbers, a direction of 1 or -1, corners 0 or 3 to
// 8 and a resolution from -1 to 6; the C interface refuses anything else.
//
// The scale is the smallest of four significant digits at which the keys
// hold every size (finest steps, a readable number); each integer key is
// then the nearest to its size, so a size met is within half a step. The
// resolution, unless asked, is the roundest wire that gives at least 16
// rows a turn, or else the most rows a turn that keep the cross-section's
// shape (a round wire at least an octagon, a polygon every corner);
// `smooth` says the helix has kFewestRowsPerTurn or more.
SpringDesign DesignSpring(const SpringAsked& asked);

// The resolution (CoilAR) a design chooses for the cross-section of
// `settings` and `turns`, and the rows a turn it gives.
int ChosenResolution(const spyr::ShapeSettingsRecord& settings, double turns, double& rowsPerTurn);

}  // namespace spyr_mesh

#endif
