// The coils the snapshot tests share, and settings as spyr's --set gives
// them made into a settings file.
#ifndef SPYR_TESTS_SNAPSHOTSETTINGS_H
#define SPYR_TESTS_SNAPSHOTSETTINGS_H

#include <sstream>
#include <string>

namespace spyr_test {

// The settings of scripts/obj-snapshot.sh, in its order: every key, every
// resolution and polygon, the clamps, the turn directions and the extremes.
inline const char* const kSnapshotSettings[] = {
    "CoilAR=0",
    "CoilAR=1",
    "CoilAR=2",
    "CoilAR=3",
    "CoilAR=4",
    "CoilAR=5",
    "CoilAR=6",
    "CoilAR=7",
    "isCylinder=1",
    "isCylinder=1 CoilAR=3",
    "isCylinder=1 CoilAR=6",
    "Clockwize=-1",
    "Clockwize=2",
    "Clockwize=0",
    "Clockwize=-3",
    "TotalCoils=0",
    "TotalCoils=45.5",
    "TotalCoils=-25",
    "TotalCoils=1e-30",
    "ShapeArranged=1",
    "ShapeArranged=1 TotalCoils=0",
    "ShapeArranged=1 TotalCoils=7 CoilAR=5",
    "ShapeNum=1",
    "ShapeNum=2 ShapeRotated=1",
    "ShapeNum=2 ShapeCrystallized=1 CoilAR=1",
    "ShapeNum=3 CoilAR=6",
    "ShapeNum=4 ShapeRotated=1 ShapeCrystallized=1 CoilAR=2",
    "ShapeNum=5 CoilAR=3",
    "ShapeNum=6 CoilAR=6 ShapeCrystallized=1",
    "ShapeNum=99 CoilAR=4",
    "ShapeNum=-4",
    "WidthTop=60 DemtTop=250",
    "WidthTop=21 ZPosTop=0",
    "WidthTop=23 WidthBtm=30 ZPosBtm=4",
    "WidthTop=400 ZPosTop=0",
    "WidthTop=60 WidthBtm=8 DemtTop=170 DemtBtm=40 TotalCoils=50 CoilAR=4",
    "WidthTop=0 WidthBtm=0",
    "DemtTop=0 DemtBtm=0",
    "WidthTop=-3 ZPosTop=-100",
    "ZPosTop=250 ZPosBtm=3 CoilAR=5",
    "WidthTop=2147483647 Clockwize=-2147483648",
    "DemtTop=-2147483648 ZPosBtm=2147483647 TotalCoils=3e38",
    "CoilAR=3 WidthBtm=60 DemtBtm=100",
    "CoilAR=6 isCylinder=1 ShapeArranged=1 TotalCoils=13",
};

// "Key=Value Key=Value" as the [Setup] section of a settings file.
inline std::string SettingsText(const std::string& settings) {
    std::string text = "[Setup]\n";
    std::istringstream words(settings);
    for (std::string kv; words >> kv;) text += kv + "\n";
    return text;
}

}  // namespace spyr_test

#endif
