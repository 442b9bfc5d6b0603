// The fourteen keys of section "Setup", one row each: name, value form,
// default and the ShapeSettings field it fills. The defaults, the loader,
// spyr's help, man page and completion, the designer page and the Blender
// add-on all read this table; none keeps a list of its own. How a person is
// told about a key is the host side's (KeyCaptions.h): the plug-in reads
// keys, it never shows them.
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
};

namespace keyrows {

using R = ShapeSettingsRecord;

constexpr SetupKeySpec Decimal(TextView name, int32_t def, float R::*field) {
    return {name, ValueForm::Decimal, def, field, nullptr, nullptr};
}
constexpr SetupKeySpec Integer(TextView name, int32_t def, int32_t R::*field) {
    return {name, ValueForm::Integer, def, nullptr, field, nullptr};
}
constexpr SetupKeySpec Flag(TextView name, bool R::*field) {
    return {name, ValueForm::Flag, 0, nullptr, nullptr, field};
}

// The helix diameters' defaults leave room for the default tube: 254 minus
// the default width, fixed before any file is read.
inline constexpr int32_t kDefaultWidth = 20;

}  // namespace keyrows

inline constexpr SetupKeySpec kSetupKeys[kSetupKeyCount] = {
    keyrows::Decimal("TotalCoils", 40, &keyrows::R::TotalCoils),
    keyrows::Integer("WidthTop", keyrows::kDefaultWidth, &keyrows::R::WidthTop),
    keyrows::Integer("WidthBtm", keyrows::kDefaultWidth, &keyrows::R::WidthBtm),
    keyrows::Integer("ZPosTop", 0, &keyrows::R::ZPosTop),
    keyrows::Integer("ZPosBtm", 255, &keyrows::R::ZPosBtm),
    keyrows::Integer("DemtTop", 254 - keyrows::kDefaultWidth, &keyrows::R::DemtTop),
    keyrows::Integer("DemtBtm", 254 - keyrows::kDefaultWidth, &keyrows::R::DemtBtm),
    keyrows::Integer("Clockwize", 1, &keyrows::R::Clockwize),
    keyrows::Integer("CoilAR", 0, &keyrows::R::CoilAR),
    keyrows::Integer("ShapeNum", 0, &keyrows::R::ShapeNum),
    keyrows::Flag("ShapeRotated", &keyrows::R::ShapeRotated),
    keyrows::Flag("ShapeCrystallized", &keyrows::R::ShapeCrystallized),
    keyrows::Flag("ShapeArranged", &keyrows::R::ShapeArranged),
    keyrows::Flag("isCylinder", &keyrows::R::isCylinder),
};

// A row for every key: a name, and the one field its form fills.
constexpr bool EveryKeyHasItsRow() {
    for (const SetupKeySpec& k : kSetupKeys) {
        const bool field = k.form == ValueForm::Decimal   ? k.decimalField && !k.integerField && !k.flagField
                           : k.form == ValueForm::Integer ? !k.decimalField && k.integerField && !k.flagField
                                                          : !k.decimalField && !k.integerField && k.flagField;
        if (k.name.empty() || !field) return false;
    }
    return true;
}
static_assert(EveryKeyHasItsRow(), "each key of SetupKey needs its row in kSetupKeys, in the same order");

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
