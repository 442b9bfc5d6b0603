// spyr's slicer warnings row by row, held against a real slicer: Debian's
// PrusaSlicer reads the same STL (`--info`: manifold, parts, volume) and
// slices some of them to G-code. Millimetres throughout (--scale 10).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PrusaSlicer.h"
#include "RequireTool.h"
#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

// What PrusaSlicer's `--info` says of the volume.
enum class Volume {
    Spyrs,     // spyr's closed mesh: the same volume, sign included
    Nothing,   // next to nothing: below 1e-5 of the default coil's
    Repaired,  // not closed for spyr: PrusaSlicer repairs it to a positive volume
    Unread,    // PrusaSlicer cannot read it
};

// What slicing it to G-code gives; only some rows are sliced, it is slow.
enum class Slice { Skip, Layers, Empty };

struct Row {
    const char* what;
    std::vector<std::string> sets;
    const char* warning;  // a part of spyr's warning; nullptr: none
    bool manifold;        // PrusaSlicer's "manifold", after its own repair
    Volume volume;
    Slice slice;
    int parts = 1;  // PrusaSlicer's "number_of_parts"
};

// clang-format off
const Row kRows[] = {
    // Ordinary coils: closed, outward, and what PrusaSlicer measures.
    {"defaults", {}, nullptr, true, Volume::Spyrs, Slice::Layers},
    {"turned the other way", {"Clockwize=-1"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    {"twice round at twice the diameter", {"Clockwize=2"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    {"triangle", {"ShapeNum=1"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    {"rotated square", {"ShapeNum=2", "ShapeRotated=1"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    {"crystallized square, 65 x 17", {"ShapeNum=2", "ShapeCrystallized=1", "CoilAR=1"}, nullptr, true,
     Volume::Spyrs, Slice::Skip},
    {"octagon, 5 x 257", {"ShapeNum=6", "CoilAR=6"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    // 11 turns: pitch 235/128/11 = 0.1669 above the wire's 20/128 = 0.15625.
    {"11 turns, 5 x 257", {"TotalCoils=110", "CoilAR=6"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    // 12 turns: pitch 0.1530 below the wire, but the helix radius shrinks by
    // 80/128/12 = 0.0521 a turn, so turns lie sqrt(0.1530^2 + 0.0521^2) =
    // 0.1616 apart, clear of each other.
    {"conical, turns clear of each other", {"DemtTop=200", "DemtBtm=40", "TotalCoils=120", "CoilAR=4"}, nullptr,
     true, Volume::Spyrs, Slice::Skip},

    // No end caps: the two end rings, 2 x 32 edges, border one face each.
    {"open cylinder", {"isCylinder=1"}, "open (isCylinder: no end caps): 64 edges border a single face", false,
     Volume::Repaired, Slice::Layers},
    // Whole rows of the turns coincide (both ends at the same height, so the
    // pitch is 0): welded, their edges belong to more than two faces.
    {"ends at one height", {"ZPosTop=128", "ZPosBtm=128"}, "edges are shared by more than two faces", true,
     Volume::Repaired, Slice::Layers},
    {"tube wider than 254", {"WidthTop=255", "WidthBtm=255"}, "edges are shared by more than two faces", true,
     Volume::Repaired, Slice::Skip},

    // Arranged rows a whole number of half turns apart stand in one plane;
    // the float TotalCoils leaves them a sliver of a degree apart.
    {"arranged, 0.05 rows a turn", {"ShapeArranged=1", "TotalCoils=0.5"}, "lies flat", true, Volume::Nothing,
     Slice::Skip},
    {"arranged, 0.1 rows a turn", {"ShapeArranged=1", "TotalCoils=1"}, "lies flat", true, Volume::Nothing,
     Slice::Empty},
    {"arranged, 0.2 rows a turn", {"ShapeArranged=1", "TotalCoils=2"}, "lies flat", true, Volume::Nothing,
     Slice::Skip},
    {"arranged, 0.4 rows a turn", {"ShapeArranged=1", "TotalCoils=4"}, "lies flat", true, Volume::Nothing,
     Slice::Skip},
    {"no turns", {"TotalCoils=0"}, "lies flat", true, Volume::Nothing, Slice::Skip},
    // A solid a hundredth of its wire thick is flat: 0.002 turns leave it
    // 0.0092 thick, 0.0025 turns 0.0115.
    {"0.002 turns: under a hundredth of the wire", {"TotalCoils=0.02"}, "on average 0.0092 of its wire",
     true, Volume::Spyrs, Slice::Skip},
    {"0.0025 turns: over a hundredth of the wire", {"TotalCoils=0.025"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    {"no turn direction", {"Clockwize=0"}, "lies flat", true, Volume::Nothing, Slice::Skip},

    // Helix radius 0: every row's section straddles the axis.
    {"helix of no diameter", {"DemtTop=0", "DemtBtm=0"}, "reaches across the coil's axis", true, Volume::Spyrs,
     Slice::Skip},
    // Helix radius 20/256, the tube's: each section's inner point lies on the
    // axis, no point beyond it; a step closer, the sections straddle it.
    {"touching the axis", {"DemtTop=20", "DemtBtm=20"}, nullptr, true, Volume::Spyrs, Slice::Skip},
    {"a step across the axis", {"DemtTop=19", "DemtBtm=19"}, "reaches across the coil's axis", true, Volume::Spyrs,
     Slice::Skip},
    // 12.5 turns: pitch 235/128/12.5 = 0.1469 below the wire's 0.15625.
    {"12.5 turns, 5 x 257", {"TotalCoils=125", "CoilAR=6"}, "consecutive turns pass through each other", true,
     Volume::Spyrs, Slice::Layers},
    // Gathered on its corners, the square's section has edges of no length.
    {"crystallized square, 12.5 turns, 17 x 65", {"ShapeNum=2", "ShapeCrystallized=1", "TotalCoils=125", "CoilAR=4"},
     "consecutive turns pass through each other", true, Volume::Spyrs, Slice::Skip},
    // Tube radius 30/128 at the top, 25.9/128 a turn lower, 0.36 apart.
    {"conical, fat at the top", {"WidthTop=60", "WidthBtm=8", "DemtTop=170", "DemtBtm=40", "TotalCoils=50",
     "CoilAR=4"}, "consecutive turns pass through each other", true, Volume::Spyrs, Slice::Skip},
    // The turns clear each other, but 2.5 rows a turn are too few: the
    // straight faces between rows cut through other turns.
    {"11 turns, 33 x 33", {"TotalCoils=110"}, "the surface passes through itself", true, Volume::Spyrs,
     Slice::Skip},

    // Rows whole turns apart stand in one plane: 129 x 9, one turn a row.
    {"one turn a row", {"CoilAR=2"}, "lies flat: each row is 1 turn past the last", true, Volume::Nothing,
     Slice::Skip},
    // 200 turns over 28 steps of 7 1/7 turns: the rows draw 4 turns, a sound
    // coil, not the 200 asked for.
    {"7 1/7 turns a row", {"TotalCoils=2000"}, "so the mesh makes 4 turns (pitch 4.58984 mm)", true, Volume::Spyrs,
     Slice::Skip},
    // 5 x 257: 200/252 turn a step is 52/252 turn back, 52 turns 0.353 apart.
    {"0.79 turns a row", {"TotalCoils=2000", "CoilAR=6"}, "consecutive turns pass through each other (pitch 0.353065",
     true, Volume::Spyrs, Slice::Skip},

    {"tube of no width", {"WidthTop=0", "WidthBtm=0"}, "no faces", false, Volume::Unread, Slice::Skip},

    // The tube's width passes through zero half way down, where a row
    // collapses to a point: two tubes that meet there, two parts.
    {"tube pinched through zero", {"WidthTop=-20"}, "the mesh is 2 separate parts", true, Volume::Spyrs,
     Slice::Skip, 2},
    {"pinched three quarters down, 9 x 129", {"WidthTop=-30", "WidthBtm=10", "DemtTop=200", "CoilAR=5"},
     "the tube pinches to nothing 75% of the way down", true, Volume::Spyrs, Slice::Skip, 2},
    // Between rows the tube twists through itself instead: one part.
    {"pinched between rows", {"WidthTop=-20", "WidthBtm=30", "DemtBtm=200"},
     "the tube pinches to nothing 40% of the way down", true, Volume::Spyrs, Slice::Skip},
};
// clang-format on

std::vector<std::string> SpyrArgs(const Row& row, const std::string& stl) {
    return WithSets({"--scale", "10", "--info", "-o", stl}, row.sets);
}

TEST(SlicerTable, SpyrWarnsAsTheTableSays) {
    for (const Row& row : kRows) {
        TempDir dir;
        const RunResult r = RunSpyr(SpyrArgs(row, dir.File("c.stl")), dir.path());
        ASSERT_EQ(r.status, 0) << row.what << ": " << r.err;
        EXPECT_EQ(::access(dir.File("c.stl").c_str(), F_OK), 0) << row.what << ": written all the same";
        // A closed mesh is turned to enclose a volume that is not negative,
        // also where its faces cannot all point outward.
        if (InfoField(r.out, "closed") == "yes") {
            EXPECT_GE(std::stod(InfoField(r.out, "volume")), 0) << row.what;
        }
        const std::string warnings = WithoutNotes(r.err);
        if (row.warning == nullptr) {
            EXPECT_EQ(warnings, "") << row.what;
            continue;
        }
        EXPECT_EQ(warnings.compare(0, 15, "spyr: warning: "), 0) << row.what << ": " << r.err;
        EXPECT_NE(warnings.find(row.warning), std::string::npos) << row.what << ": " << r.err;
        EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << row.what << ": one line: " << r.err;
    }
    // A picture alone is no mesh for a slicer: no warning.
    TempDir dir;
    const RunResult svg = RunSpyr({"-o", dir.File("c.svg"), "--set", "isCylinder=1"}, dir.path());
    EXPECT_EQ(svg.status, 0);
    EXPECT_EQ(svg.err, "");
}

// The last layer's height (";Z:"), the layer height there (";HEIGHT:") and
// the number of layers of a G-code file.
struct Layers {
    int count = 0;
    double top = 0, height = 0;
};

Layers ReadLayers(const std::string& gcode) {
    Layers l;
    std::istringstream in(gcode);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(";LAYER_CHANGE", 0) == 0) ++l.count;
        if (line.rfind(";Z:", 0) == 0) l.top = std::stod(line.substr(3));
        if (line.rfind(";HEIGHT:", 0) == 0) l.height = std::stod(line.substr(8));
    }
    return l;
}

// The OBJ, quads and all, holds the surface the STL holds: PrusaSlicer finds
// each as closed and in as many parts, also where the faces were turned
// over to point outward (the tube reaching across the axis).
TEST(SlicerTable, PrusaSlicerReadsTheObjAsTheStl) {
    const std::string prusa = FindPrusaSlicer();
    SPYR_REQUIRE_TOOL(prusa, "prusa-slicer");
    const std::vector<std::vector<std::string>> rows = {
        {}, {"DemtTop=0", "DemtBtm=0"}, {"WidthTop=120", "DemtTop=0", "DemtBtm=0"}, {"isCylinder=1", "DemtTop=0"}};
    for (const auto& sets : rows) {
        TempDir dir;
        const std::string stl = dir.File("c.stl"), obj = dir.File("c.obj");
        const RunResult s = RunSpyr(WithSets({"-o", stl, "-o", obj}, sets), dir.path());
        ASSERT_EQ(s.status, 0) << s.err;
        std::string what;
        for (const std::string& set : sets) what += set + " ";
        std::map<std::string, std::string> info[2];
        for (int k = 0; k < 2; ++k) {
            const RunResult p = RunPrusaSlicer(prusa, {"--info", k == 0 ? stl : obj}, dir.path());
            ASSERT_EQ(p.status, 0) << what << p.err;
            info[k] = PrusaInfo(p.out);
            ASSERT_EQ(info[k].count("manifold"), 1u) << what << p.out;
        }
        EXPECT_EQ(info[1]["manifold"], info[0]["manifold"]) << what;
        EXPECT_EQ(info[1]["number_of_parts"], info[0]["number_of_parts"]) << what;
        EXPECT_EQ(info[1]["open_edges"], info[0]["open_edges"]) << what;
    }
}

TEST(SlicerTable, PrusaSlicerAgrees) {
    const std::string prusa = FindPrusaSlicer();
    SPYR_REQUIRE_TOOL(prusa, "prusa-slicer");
    double defaultVolume = 0;
    for (const Row& row : kRows) {
        TempDir dir;
        const std::string stl = dir.File("c.stl");
        const RunResult s = RunSpyr(SpyrArgs(row, stl), dir.path());
        ASSERT_EQ(s.status, 0) << row.what << ": " << s.err;
        const RunResult p = RunPrusaSlicer(prusa, {"--info", stl}, dir.path());
        std::map<std::string, std::string> info = PrusaInfo(p.out);
        if (row.volume == Volume::Unread) {
            EXPECT_EQ(info.count("manifold"), 0u) << row.what << ": " << p.out << p.err;
            continue;
        }
        ASSERT_EQ(p.status, 0) << row.what << ": " << p.err;
        EXPECT_EQ(info["manifold"], row.manifold ? "yes" : "no") << row.what << ": " << p.out;
        EXPECT_EQ(info["number_of_parts"], std::to_string(row.parts)) << row.what << ": " << p.out;
        ASSERT_EQ(info.count("volume"), 1u) << row.what << ": " << p.out;
        const double volume = std::stod(info["volume"]);
        if (defaultVolume == 0) defaultVolume = volume;  // the first row is the defaults
        switch (row.volume) {
            case Volume::Spyrs: {
                ASSERT_EQ(InfoField(s.out, "closed"), "yes") << row.what;
                const double mine = std::stod(InfoField(s.out, "volume"));
                // The STL holds floats; PrusaSlicer prints six decimals.
                EXPECT_NEAR(volume, mine, 1e-5 * std::fabs(mine) + 1e-6) << row.what;
                EXPECT_GT(volume, 0) << row.what;
                break;
            }
            case Volume::Nothing: EXPECT_LT(std::fabs(volume), 1e-5 * defaultVolume) << row.what; break;
            case Volume::Repaired:
                EXPECT_EQ(InfoField(s.out, "closed"), "no") << row.what;
                EXPECT_GT(volume, 0) << row.what;
                break;
            case Volume::Unread: break;
        }
        // Edges that border one face, counted alike.
        if (info.count("open_edges") != 0) {
            EXPECT_NE(s.err.find(info["open_edges"] + " edges border a single face"), std::string::npos)
                << row.what << ": " << s.err;
        }

        if (row.slice == Slice::Skip) continue;
        const std::string gcode = dir.File("c.gcode");
        const RunResult g = RunPrusaSlicer(prusa, {"--export-gcode", "-o", gcode, stl}, dir.path());
        if (row.slice == Slice::Empty) {
            EXPECT_NE(g.status, 0) << row.what;
            EXPECT_NE(::access(gcode.c_str(), F_OK), 0) << row.what << ": no G-code";
            continue;
        }
        ASSERT_EQ(g.status, 0) << row.what << ": " << g.out << g.err;
        const Layers layers = ReadLayers(ReadBytes(gcode));
        EXPECT_GT(layers.count, 0) << row.what;
        // The top layer is the coil's top, within a layer.
        const double height = std::stod(InfoField(s.out, "free height"));
        EXPECT_GE(height - layers.top, 0) << row.what;
        EXPECT_LT(height - layers.top, layers.height) << row.what;
    }
}

}  // namespace
}  // namespace spyr_test
