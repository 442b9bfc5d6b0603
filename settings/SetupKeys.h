// The fourteen keys of section "Setup", one row each: name, value form,
// default, the ShapeSettings field it fills, and how a person is told about
// it. The defaults, the loader, spyr's help, man page and completion, the
// designer page and the Blender add-on all read this table; none keeps a
// list of its own.
#ifndef SPYR_SETTINGS_SETUPKEYS_H
#define SPYR_SETTINGS_SETUPKEYS_H

#include <stdint.h>

#include "platform/TextView.h"

#include "settings/ShapeSettings.h"

namespace spyr {

inline constexpr TextView kSetupSection = "Setup";

// The keys, in the order the loader reads them and sets their defaults.
enum SetupKey : int {
    kTotalCoils,
    kWidthTop,
    kWidthBtm,
    kZPosTop,
    kZPosBtm,
    kDemtTop,
    kDemtBtm,
    kClockwize,
    kCoilAR,
    kShapeNum,
    kShapeRotated,
    kShapeCrystallized,
    kShapeArranged,
    kIsCylinder,
    kSetupKeyCount
};

enum class ValueForm : unsigned char { Decimal, Integer, Flag };

// "decimal number", "integer" or "flag".
TextView FormName(ValueForm form);

struct SetupKeySpec {
    TextView name;
    ValueForm form;
    // The default as a settings file writes it. The one decimal key,
    // TotalCoils, is written in tenths of a turn: 40 is 4.0 turns.
    int32_t defaultValue;
    // The field the key fills: the one that matches `form`.
    float ShapeSettingsRecord::*decimalField;
    int32_t ShapeSettingsRecord::*integerField;
    bool ShapeSettingsRecord::*flagField;
    TextView label;  // a control's caption
    TextView help;   // what the value means, one sentence
    // A useful range for a slider; the key itself takes any value of its form.
    int32_t sliderMin, sliderMax;
};

namespace keyrows {

using R = ShapeSettingsRecord;

constexpr SetupKeySpec Decimal(TextView name, int32_t def, float R::*field, TextView label, TextView help, int32_t lo,
                               int32_t hi) {
    return {name, ValueForm::Decimal, def, field, nullptr, nullptr, label, help, lo, hi};
}
constexpr SetupKeySpec Integer(TextView name, int32_t def, int32_t R::*field, TextView label, TextView help, int32_t lo,
                               int32_t hi) {
    return {name, ValueForm::Integer, def, nullptr, field, nullptr, label, help, lo, hi};
}
constexpr SetupKeySpec Flag(TextView name, bool R::*field, TextView label, TextView help) {
    return {name, ValueForm::Flag, 0, nullptr, nullptr, field, label, help, 0, 1};
}

// The helix diameters' defaults leave room for the default tube: 254 minus
// the default width, fixed before any file is read.
inline constexpr int32_t kDefaultWidth = 20;

}  // namespace keyrows

inline constexpr SetupKeySpec kSetupKeys[kSetupKeyCount] = {
    keyrows::Decimal("TotalCoils", 40, &keyrows::R::TotalCoils, "Turns × 10",
                     "ten times the number of helix turns (45 → 4.5 turns); with ShapeArranged, "
                     "ten times the rows per full turn",
                     0, 200),
    keyrows::Integer("WidthTop", keyrows::kDefaultWidth, &keyrows::R::WidthTop, "Tube diameter, top",
                     "tube diameter at the top end, on the 0–255 scale (128 is a diameter of 1.0)", 0, 127),
    keyrows::Integer("WidthBtm", keyrows::kDefaultWidth, &keyrows::R::WidthBtm, "Tube diameter, bottom",
                     "tube diameter at the bottom end", 0, 127),
    keyrows::Integer("ZPosTop", 0, &keyrows::R::ZPosTop, "Height of the top end",
                     "height of the top end (0 is the top of the model space, 255 the bottom)", 0, 255),
    keyrows::Integer("ZPosBtm", 255, &keyrows::R::ZPosBtm, "Height of the bottom end", "height of the bottom end", 0,
                     255),
    keyrows::Integer("DemtTop", 254 - keyrows::kDefaultWidth, &keyrows::R::DemtTop, "Helix diameter, top",
                     "helix diameter at the top end, at most 254 minus the tube diameter", 0, 254),
    keyrows::Integer("DemtBtm", 254 - keyrows::kDefaultWidth, &keyrows::R::DemtBtm, "Helix diameter, bottom",
                     "helix diameter at the bottom end", 0, 254),
    keyrows::Integer("Clockwize", 1, &keyrows::R::Clockwize, "Turn multiplier",
                     "multiplies the sweep angle and the helix centre's offset; −1 turns the other way", -3, 3),
    keyrows::Integer("CoilAR", 0, &keyrows::R::CoilAR, "Resolution",
                     "resolution: profile points × rows, 0 to 6; any other value gives 33 × 33", 0, 6),
    keyrows::Integer("ShapeNum", 0, &keyrows::R::ShapeNum, "Cross-section",
                     "cross-section: 0 or less a circle, 1 to 6 a regular polygon of ShapeNum + 2 corners "
                     "(above 6 the octagon)",
                     0, 6),
    keyrows::Flag("ShapeRotated", &keyrows::R::ShapeRotated, "Turn the polygon by half a corner",
                  "turns the polygon by half a corner angle"),
    keyrows::Flag("ShapeCrystallized", &keyrows::R::ShapeCrystallized, "Gather each edge's points on its corners",
                  "gathers each edge's points on its corners"),
    keyrows::Flag("ShapeArranged", &keyrows::R::ShapeArranged, "Arranged rows",
                  "every row advances by one turn ÷ TotalCoils"),
    keyrows::Flag("isCylinder", &keyrows::R::isCylinder, "Open cylinder",
                  "no end caps; the record is marked as a cylinder"),
};

// Reads a value text as key `key` reads it: an integer or flag as its form
// gives it (a flag 0 or 1), the decimal key in the file's tenths, read with
// `separator`. False when the text is unreadable for the key; the default
// then applies.
bool ReadKeyValue(SetupKey key, TextView text, TextView separator, double& value);

// Whether `value` is one key `key` can hold: a whole int32 for an integer, 0
// or 1 for a flag, a decimal whose tenth is a finite float.
bool HoldsKeyValue(SetupKey key, double value);

// Stores a value that ReadKeyValue gave (or a key's defaultValue) in the
// key's field: the decimal key as value / 10 in its float.
void StoreKeyValue(SetupKey key, double value, ShapeSettingsRecord& s);

}  // namespace spyr

#endif
