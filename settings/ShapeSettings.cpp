#include "settings/ShapeSettings.h"

namespace spyr {

ShapeSettingsRecord ShapeSettings{};

void SetDefaultSettings(ShapeSettingsRecord& s) {
    s.TotalCoils = 4.0f;
    s.WidthTop = 20;
    s.WidthBtm = 20;
    s.ZPosTop = 0;
    s.ZPosBtm = 255;
    s.DemtTop = 254 - s.WidthTop;
    s.DemtBtm = 254 - s.WidthBtm;
    s.Clockwize = 1;
    s.CoilAR = 0;
    s.ShapeNum = 0;
    s.ShapeRotated = false;
    s.ShapeCrystallized = false;
    s.ShapeArranged = false;
    s.isCylinder = false;
}

}  // namespace spyr
