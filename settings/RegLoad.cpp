#include "settings/RegLoad.h"

#include <cmath>
#include <string>

#include "settings/IniFile.h"
#include "settings/ShapeSettings.h"
#include "settings/Utf.h"

namespace spyr {

LoadStatus RegLoad(std::u16string_view path) {
    ShapeSettingsRecord& s = ShapeSettings;
    SetDefaultSettings(s);

    // A lone surrogate cannot name a file: such a path opens nothing.
    std::string utf8Path;
    if (!AppendUtf16AsUtf8(path, utf8Path)) utf8Path.clear();

    IniFile ini;
    if (!ini.Open(utf8Path)) return LoadStatus::Unreadable;

    ApplySettings(ini, s);
    return LoadStatus::Loaded;
}

void ApplySettings(const IniFile& ini, ShapeSettingsRecord& s) {
    static constexpr char kSection[] = "Setup";
    const double coilsDefault = std::trunc(static_cast<double>(s.TotalCoils) * 10.0);
    const float coils = static_cast<float>(ini.ReadDecimal(kSection, "TotalCoils", coilsDefault) / 10.0);
    // A value that overflows the float counts as unreadable.
    s.TotalCoils = std::isfinite(coils) ? coils : static_cast<float>(coilsDefault / 10.0);

    s.WidthTop = ini.ReadInteger(kSection, "WidthTop", s.WidthTop);
    s.WidthBtm = ini.ReadInteger(kSection, "WidthBtm", s.WidthBtm);
    s.ZPosTop = ini.ReadInteger(kSection, "ZPosTop", s.ZPosTop);
    s.ZPosBtm = ini.ReadInteger(kSection, "ZPosBtm", s.ZPosBtm);
    s.DemtTop = ini.ReadInteger(kSection, "DemtTop", s.DemtTop);
    s.DemtBtm = ini.ReadInteger(kSection, "DemtBtm", s.DemtBtm);
    s.Clockwize = ini.ReadInteger(kSection, "Clockwize", s.Clockwize);
    s.CoilAR = ini.ReadInteger(kSection, "CoilAR", s.CoilAR);
    s.ShapeNum = ini.ReadInteger(kSection, "ShapeNum", s.ShapeNum);

    s.ShapeRotated = ini.ReadFlag(kSection, "ShapeRotated", s.ShapeRotated);
    s.ShapeCrystallized = ini.ReadFlag(kSection, "ShapeCrystallized", s.ShapeCrystallized);
    s.ShapeArranged = ini.ReadFlag(kSection, "ShapeArranged", s.ShapeArranged);
    s.isCylinder = ini.ReadFlag(kSection, "isCylinder", s.isCylinder);
}

}  // namespace spyr
