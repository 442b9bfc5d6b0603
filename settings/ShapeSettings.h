// The parameter record that shapes the coil, and its built-in defaults.
#ifndef SPYR_SETTINGS_SHAPESETTINGS_H
#define SPYR_SETTINGS_SHAPESETTINGS_H

#include <stdint.h>

namespace spyr {

struct ShapeSettingsRecord {
    int32_t ProfileCount;  // derived by the generator, never loaded
    int32_t RowCount;      // derived by the generator, never loaded
    float TotalCoils;      // helix turns top to bottom (the file holds tenths);
                           // with ShapeArranged, rows per full turn
    int32_t WidthTop;      // widths, diameters, heights: 0..255 scale
    int32_t WidthBtm;
    int32_t ZPosTop;
    int32_t ZPosBtm;
    int32_t DemtTop;
    int32_t DemtBtm;
    int32_t Clockwize;
    int32_t CoilAR;
    int32_t ShapeNum;
    bool ShapeRotated;
    bool ShapeCrystallized;
    bool ShapeArranged;
    bool isCylinder;
};

// The library's one mutable state: zero at load, reset by every RegLoad.
// Unlocked, so the host runs one generation at a time.
extern ShapeSettingsRecord ShapeSettings;

// Sets every loadable field to its key's default (SetupKeys.h), in the
// loader's order.
void SetDefaultSettings(ShapeSettingsRecord& s);

}  // namespace spyr

#endif
