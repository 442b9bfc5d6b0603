/*
 * Keeps the wording and slider range of each setup key in a constant table and gives the value
 * forms their names. The key's number is the index of its row, so CaptionOf needs no search; two
 * compile-time checks hold the table to that rule.
 */
#include "settings/KeyCaptions.h"

#include <iterator>

namespace spyr {

namespace {

// Slider limits are in the units the file uses: 200 for kTotalCoils stands for 20.0 turns.
constexpr KeyCaption kKeyCaptions[] = {
    {kTotalCoils, "Turns × 10",
     "ten times the number of helix turns (45 → 4.5 turns); with ShapeArranged, ten times the rows per full turn", 0,
     200},
    {kWidthTop, "Tube diameter, top", "tube diameter at the top end, on the 0–255 scale (128 is a diameter of 1.0)", 0,
     127},
    {kWidthBtm, "Tube diameter, bottom", "tube diameter at the bottom end", 0, 127},
    {kZPosTop, "Height of the top end", "height of the top end (0 is the top of the model space, 255 the bottom)", 0,
     255},
    {kZPosBtm, "Height of the bottom end", "height of the bottom end", 0, 255},
    {kDemtTop, "Helix diameter, top", "helix diameter at the top end, at most 254 minus the tube diameter", 0, 254},
    {kDemtBtm, "Helix diameter, bottom", "helix diameter at the bottom end", 0, 254},
    {kClockwize, "Turn multiplier", "multiplies the sweep angle and the helix centre's offset; −1 turns the other way",
     -3, 3},
    {kCoilAR, "Resolution", "resolution: profile points × rows, 0 to 6; any other value gives 33 × 33", 0, 6},
    {kShapeNum, "Cross-section",
     "cross-section: 0 or less a circle, 1 to 6 a regular polygon of ShapeNum + 2 corners (above 6 the octagon)", 0, 6},
    {kShapeRotated, "Turn the polygon by half a corner", "turns the polygon by half a corner angle", 0, 1},
    {kShapeCrystallized, "Gather each edge's points on its corners", "gathers each edge's points on its corners", 0, 1},
    {kShapeArranged, "Arranged rows", "every row advances by one turn ÷ TotalCoils", 0, 1},
    {kIsCylinder, "Open cylinder", "no end caps; the record is marked as a cylinder", 0, 1},
};

// Compares each row's key with its index; with rows 1 and 2 swapped, it fails at k = 1.
constexpr bool OneRowPerKeyInKeyOrder() {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        if (kKeyCaptions[k].key != k) return false;
    }
    return true;
}
// The array declares no bound, so its size is the number of rows written. A key added before
// kSetupKeyCount raises the count and stops the build until it has a row.
static_assert(std::size(kKeyCaptions) == kSetupKeyCount, "every key of SetupKeys.h needs its caption here");
static_assert(OneRowPerKeyInKeyOrder(), "the captions are in the order of SetupKey, one row per key");

}  // namespace

// The key must be below kSetupKeyCount, which is the count and has no row. The reference is to
// static data and stays valid for the whole run.
const KeyCaption& CaptionOf(SetupKey key) { return kKeyCaptions[key]; }

std::string_view FormName(ValueForm form) {
    switch (form) {
        case ValueForm::Decimal: return "decimal number";
        case ValueForm::Integer: return "integer";
        // Leaves the switch for the return below, which also answers for a number outside the
        // enumeration.
        case ValueForm::Flag: break;
    }
    return "flag";
}

}  // namespace spyr
