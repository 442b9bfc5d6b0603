// The faces that cross: the pairs of triangles without a common vertex that
// pass through each other, counted on coils where turns, rows and the tube
// meet themselves in every way the generator can make them, and on tubes
// swept here at sizes the generator does not reach. The counts were taken
// from the count before its grid, which paired every two faces whose boxes
// overlap along x, and those of the harder cases (2000 turns at every
// resolution, the widest wires, flat coils, no helix) from the grid over the
// faces' boxes; whatever finds the pairs now must leave every one of them,
// and add none.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

#include "PluginLibrary.h"
#include "SnapshotSettings.h"
#include "TempDir.h"
#include "mesh/Mesh.h"

namespace spyr_test {
namespace {

using spyr_mesh::Mesh;
using spyr_mesh::MeshStats;

constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the count is held to, beside the mesh's size and whether it is
// closed, so that a row that changes its mesh says so first.
struct Expected {
    std::size_t triangles;
    bool closed;
    double volume;
    std::size_t crossings;
};

// A row as it would be written in the table, to read the counts off.
std::string RowText(const Mesh& mesh, const MeshStats& s) {
    char text[96];
    std::snprintf(text, sizeof text, "{%zu, %s, %.9g, %zu}", mesh.triangles.size(), s.closed ? "true" : "false",
                  s.volume, s.crossings);
    return text;
}

void ExpectCounts(const Mesh& mesh, const Expected& e, const std::string& what) {
    const MeshStats s = spyr_mesh::Measure(mesh);
    // The volume to its rounding, which a flat coil's is made of.
    const double tolerance = 1e-8 * std::max(std::fabs(e.volume), std::pow(s.area, 1.5));
    const bool sameVolume = (std::isnan(e.volume) && std::isnan(s.volume)) || s.volume == e.volume ||
                            std::fabs(s.volume - e.volume) <= tolerance;
    if (mesh.triangles.size() != e.triangles || s.closed != e.closed || !sameVolume || s.crossings != e.crossings) {
        ADD_FAILURE() << what << ": found " << RowText(mesh, s);
    }
}

// The plug-in's record for settings given as spyr's --set gives them
// ("Key=Value Key=Value"), or for a file of tests/fixtures.
void Generate(const TempDir& dir, const std::string& settings, Record& record) {
    if (settings.find('=') == std::string::npos) {
        Exec(std::string(SPYR_FIXTURES) + "/" + settings, record);
        return;
    }
    Exec(dir.Write("coil.ini", SettingsText(settings)), record);
}

TEST(Crossings, GeneratedCoilsKeepTheirCount) {
    const struct {
        const char* what;
        const char* settings;
        double scale;  // applied to the welded mesh; 0 for none
        Expected expected;
    } rows[] = {
        // scripts/obj-snapshot.sh's settings, in its order.
        {"snapshot 01", "CoilAR=0", 0, {1984, true, 0.381675198, 0}},
        {"snapshot 02", "CoilAR=1", 0, {1920, true, 0.182101958, 0}},
        {"snapshot 03", "CoilAR=2", 0, {1792, true, 1.71998067e-17, 0}},
        {"snapshot 04", "CoilAR=3", 0, {1536, true, 1.00509357e-17, 0}},
        {"snapshot 05", "CoilAR=4", 0, {2016, true, 0.417284122, 0}},
        {"snapshot 06", "CoilAR=5", 0, {2032, true, 0.394319801, 0}},
        {"snapshot 07", "CoilAR=6", 0, {2040, true, 0.280338109, 0}},
        {"snapshot 08", "CoilAR=7", 0, {1984, true, 0.381675198, 0}},
        {"snapshot 09", "isCylinder=1", 0, {2048, false, 0.394451744, 0}},
        {"snapshot 10", "isCylinder=1 CoilAR=3", 0, {2048, false, 1.71873486e-17, 0}},
        {"snapshot 11", "isCylinder=1 CoilAR=6", 0, {2048, false, 0.280346717, 0}},
        {"snapshot 12", "Clockwize=-1", 0, {1984, true, 0.380777389, 0}},
        {"snapshot 13", "Clockwize=2", 0, {1984, true, 0.9513226, 0}},
        {"snapshot 14", "Clockwize=0", 0, {1984, true, 0, 0}},
        {"snapshot 15", "Clockwize=-3", 0, {1984, true, 0.634444772, 1456}},
        {"snapshot 16", "TotalCoils=0", 0, {1984, true, 0, 0}},
        {"snapshot 17", "TotalCoils=45.5", 0, {1984, true, 0.416242655, 0}},
        {"snapshot 18", "TotalCoils=-25", 0, {1984, true, 0.259727899, 0}},
        {"snapshot 19", "TotalCoils=1e-30", 0, {1984, true, 1.09547536e-32, 0}},
        {"snapshot 20", "ShapeArranged=1", 0, {1984, true, 0.488180902, 0}},
        {"snapshot 21", "ShapeArranged=1 TotalCoils=0", 0, {1984, true, 0, 0}},
        {"snapshot 22", "ShapeArranged=1 TotalCoils=7 CoilAR=5", 0, {2032, true, 0.849926245, 22554}},
        {"snapshot 23", "ShapeNum=1", 0, {1984, true, 0.15901831, 0}},
        {"snapshot 24", "ShapeNum=2 ShapeRotated=1", 0, {1984, true, 0.244627729, 0}},
        {"snapshot 25", "ShapeNum=2 ShapeCrystallized=1 CoilAR=1", 0, {120, true, 0.119192028, 0}},
        {"snapshot 26", "ShapeNum=3 CoilAR=6", 0, {2040, true, 0.243730977, 0}},
        {"snapshot 27", "ShapeNum=4 ShapeRotated=1 ShapeCrystallized=1 CoilAR=2", 0, {84, true, 1.48868144e-17, 0}},
        {"snapshot 28", "ShapeNum=5 CoilAR=3", 0, {1536, true, 8.75729967e-18, 0}},
        {"snapshot 29", "ShapeNum=6 CoilAR=6 ShapeCrystallized=1", 0, {2040, true, 0.280338109, 0}},
        {"snapshot 30", "ShapeNum=99 CoilAR=4", 0, {2016, true, 0.385537866, 0}},
        {"snapshot 31", "ShapeNum=-4", 0, {1984, true, 0.381675198, 0}},
        {"snapshot 32", "WidthTop=60 DemtTop=250", 0, {1984, true, 1.46928633, 18}},
        {"snapshot 33", "WidthTop=21 ZPosTop=0", 0, {1984, true, 0.400207163, 0}},
        {"snapshot 34", "WidthTop=23 WidthBtm=30 ZPosBtm=4", 0, {1984, true, 0.653614636, 720}},
        {"snapshot 35", "WidthTop=400 ZPosTop=0", 0, {1984, true, 10.3953504, 2111}},
        {"snapshot 36",
         "WidthTop=60 WidthBtm=8 DemtTop=170 DemtBtm=40 TotalCoils=50 CoilAR=4",
         0,
         {2016, true, 1.00537191, 93}},
        {"snapshot 37", "WidthTop=0 WidthBtm=0", 0, {0, false, 0, 0}},
        {"snapshot 38", "DemtTop=0 DemtBtm=0", 0, {1984, true, 0.00044890443, 104}},
        {"snapshot 39", "WidthTop=-3 ZPosTop=-100", 0, {1984, true, 0.111010272, 1828}},
        {"snapshot 40", "ZPosTop=250 ZPosBtm=3 CoilAR=5", 0, {2032, true, 0.393438901, 0}},
        {"snapshot 41", "WidthTop=2147483647 Clockwize=-2147483648", 0, {1984, true, 0, 0}},
        {"snapshot 42", "DemtTop=-2147483648 ZPosBtm=2147483647 TotalCoils=3e38", 0, {1984, true, 287626.234, 708}},
        {"snapshot 43", "CoilAR=3 WidthBtm=60 DemtBtm=100", 0, {1536, true, 2.1546716e-17, 0}},
        {"snapshot 44", "CoilAR=6 isCylinder=1 ShapeArranged=1 TotalCoils=13", 0, {2048, false, 2.83932654, 30598}},
        {"the typical fixture", "typical.ini", 0, {2016, true, 0.470547743, 0}},
        // Many turns: rows that skip whole turns, and turns closer than the
        // wire.
        {"7 1/7 turns a row", "TotalCoils=2000", 0, {1984, true, 0.381675198, 0}},
        {"1 1/12 turns a row", "TotalCoils=650 CoilAR=4", 0, {2016, true, 0.512965981, 0}},
        {"0.79 turns a row, turns through each other", "TotalCoils=2000 CoilAR=6", 0, {2040, true, 2.71031533, 23292}},
        {"20 turns of a thin wire", "TotalCoils=200 CoilAR=6 WidthTop=10 WidthBtm=10", 0, {2040, true, 0.336655832, 0}},
        {"25 turns, 5 rows a turn", "TotalCoils=250 CoilAR=5", 0, {2032, true, 1.86904505, 3322}},
        // Few rows a turn.
        {"one body row", "CoilAR=3 TotalCoils=7", 0, {1536, true, 0.00975690261, 0}},
        {"two rows a turn", "CoilAR=2 TotalCoils=25", 0, {1792, true, 0.0496555413, 0}},
        {"a row a third of a turn, wide tube",
         "CoilAR=1 TotalCoils=40 WidthTop=90 WidthBtm=90",
         0,
         {1920, true, 2.58445344, 382}},
        {"13 rows over 12 turns, wide tube",
         "CoilAR=1 TotalCoils=120 WidthTop=60 WidthBtm=60",
         0,
         {1920, true, 3.84285267e-16, 554}},
        // Tubes wider than the pitch: turns that pass through each other.
        {"wire of 1.0 at pitch 0.09",
         "WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6",
         0,
         {2040, true, 29.6987625, 23268}},
        {"wire of 0.31 at pitch 0.12",
         "WidthTop=40 WidthBtm=40 TotalCoils=150 CoilAR=5",
         0,
         {2032, true, 4.93701531, 4088}},
        {"widest wire, many turns",
         "WidthTop=255 WidthBtm=255 TotalCoils=2550 CoilAR=5",
         0,
         {2032, false, 0.472104886, 30988}},
        {"wide octagon, crystallized",
         "ShapeNum=6 ShapeCrystallized=1 TotalCoils=300 CoilAR=6 WidthTop=100 WidthBtm=100",
         0,
         {2040, true, 31.5085481, 49976}},
        {"wide square, turned",
         "ShapeNum=2 ShapeRotated=1 TotalCoils=120 CoilAR=4 WidthTop=80 WidthBtm=80",
         0,
         {2016, true, 7.58583039, 3291}},
        {"overlapping turns, the other way",
         "WidthTop=90 WidthBtm=90 TotalCoils=-120 CoilAR=5 Clockwize=-1",
         0,
         {2032, true, 15.8463379, 4684}},
        // Flat coils: no rise, so every turn lies on the last.
        {"no rise", "ZPosTop=128 ZPosBtm=128", 0, {1984, false, 0.381226294, 0}},
        {"no rise, fine rows", "ZPosTop=128 ZPosBtm=128 CoilAR=6", 0, {2040, false, 0.279966201, 0}},
        {"no rise, wide tube",
         "ZPosTop=128 ZPosBtm=128 WidthTop=60 WidthBtm=60 CoilAR=5",
         0,
         {2032, false, 2.93894593, 0}},
        {"no turns, wide tube", "TotalCoils=0 WidthTop=60 WidthBtm=60 CoilAR=4", 0, {2016, true, 0, 0}},
        // Tubes across the axis.
        {"helix narrower than the wire",
         "DemtTop=10 DemtBtm=10 WidthTop=60 WidthBtm=60",
         0,
         {1984, true, 0.149977954, 775}},
        {"no helix, fine rows", "DemtTop=0 DemtBtm=0 CoilAR=4", 0, {2016, true, 0.000462584884, 192}},
        {"wide tube round a narrow helix",
         "WidthTop=200 WidthBtm=200 DemtTop=54 DemtBtm=54 CoilAR=5",
         0,
         {2032, true, 9.09983189, 8760}},
        {"across the axis at the bottom only",
         "DemtTop=200 DemtBtm=10 WidthTop=20 WidthBtm=60 CoilAR=6",
         0,
         {2040, true, 0.394311665, 363}},
        // Conical coils.
        {"conical, 2.5 turns",
         "WidthTop=40 WidthBtm=10 DemtTop=200 DemtBtm=100 TotalCoils=25 CoilAR=4",
         0,
         {2016, true, 0.333436915, 0}},
        {"cone to a point, 10 turns",
         "DemtTop=234 DemtBtm=20 TotalCoils=100 CoilAR=6 WidthTop=30 WidthBtm=30",
         0,
         {2040, true, 0.815908267, 56}},
        {"cone, turns through each other",
         "DemtTop=234 DemtBtm=40 TotalCoils=250 CoilAR=6 WidthTop=70 WidthBtm=20",
         0,
         {2040, true, 5.34414432, 6832}},
        // Cylinder coils: open ends, every resolution.
        {"cylinder, CoilAR 1", "isCylinder=1 CoilAR=1", 0, {2048, false, 0.280268379, 0}},
        {"cylinder, CoilAR 2", "isCylinder=1 CoilAR=2", 0, {2048, false, 1.71821747e-17, 0}},
        {"cylinder, CoilAR 4", "isCylinder=1 CoilAR=4", 0, {2048, false, 0.41875196, 0}},
        {"cylinder, CoilAR 5", "isCylinder=1 CoilAR=5", 0, {2048, false, 0.394472611, 0}},
        {"cylinder, turns through each other",
         "isCylinder=1 TotalCoils=200 CoilAR=6 WidthTop=128 WidthBtm=128",
         0,
         {2048, false, 29.7369706, 22329}},
        {"cylinder, no rise", "isCylinder=1 ZPosTop=128 ZPosBtm=128 CoilAR=5", 0, {2048, false, 0.394045744, 0}},
        // The hard cases again, at every resolution and beyond the
        // generator's usual ranges.
        {"2000 turns, 65 x 17", "TotalCoils=2000 CoilAR=1", 0, {1920, true, 0.182101958, 0}},
        {"2000 turns, 129 x 9", "TotalCoils=2000 CoilAR=2", 0, {1792, true, 1.37946189e-16, 396}},
        {"2000 turns, 257 x 5", "TotalCoils=2000 CoilAR=3", 0, {1536, true, 8.06106897e-17, 0}},
        {"2000 turns, 17 x 65", "TotalCoils=2000 CoilAR=4", 0, {2016, true, 0.888483141, 494}},
        {"2000 turns, 9 x 129", "TotalCoils=2000 CoilAR=5", 0, {2032, true, 1.27596103, 23864}},
        {"2000 turns of the widest wire",
         "TotalCoils=2000 CoilAR=6 WidthTop=255 WidthBtm=255",
         0,
         {2040, false, 1.88038942, 253936}},
        {"a row a turn, wide tube", "CoilAR=2 TotalCoils=70 WidthTop=120 WidthBtm=120", 0, {1792, true, 1.44769471, 0}},
        {"one body row, wide tube",
         "CoilAR=3 TotalCoils=300 WidthTop=200 WidthBtm=200",
         0,
         {1536, true, 5.10420911e-15, 247}},
        {"flat, many turns, wide tube",
         "ZPosTop=128 ZPosBtm=128 TotalCoils=300 CoilAR=6 WidthTop=100 WidthBtm=100",
         0,
         {2040, false, 31.4666553, 109344}},
        {"flat, fine profile", "ZPosTop=0 ZPosBtm=0 CoilAR=3 TotalCoils=30", 0, {1536, false, 0, 0}},
        {"no helix, wide tube, many turns",
         "DemtTop=0 DemtBtm=0 WidthTop=200 WidthBtm=200 TotalCoils=300 CoilAR=6",
         0,
         {2040, true, 0.0594607998, 70497}},
        {"no helix, fine profile", "DemtTop=0 DemtBtm=0 CoilAR=3", 0, {1536, true, 3.52691932e-20, 162}},
        {"widest wire round a narrow helix, few rows",
         "DemtTop=20 DemtBtm=20 WidthTop=255 WidthBtm=255 CoilAR=1 TotalCoils=100",
         0,
         {1920, false, 0.126335193, 552}},
        {"wide triangle, many turns",
         "ShapeNum=1 TotalCoils=500 CoilAR=6 WidthTop=150 WidthBtm=150",
         0,
         {2040, true, 43.3473588, 147526}},
        {"wide crystallized square, turns through each other",
         "ShapeNum=3 ShapeCrystallized=1 TotalCoils=100 CoilAR=4 WidthTop=90 WidthBtm=90",
         0,
         {630, true, 9.8219398, 1490}},
        // Scaled: about the same count while the arithmetic holds (the
        // scale rounds every coordinate), none where it underflows or
        // overflows.
        {"defaults at 1e-100", "CoilAR=0", 1e-100, {1984, true, 3.81675198e-301, 0}},
        {"defaults at 1e100", "CoilAR=0", 1e100, {1984, true, 3.81675198e+299, 0}},
        {"overlapping turns at 1e-100",
         "WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6",
         1e-100,
         {2040, true, 2.96987625e-299, 23269}},
        {"overlapping turns at 1e100",
         "WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6",
         1e100,
         {2040, true, 2.96987625e+301, 23268}},
        {"overlapping turns at 1e-310",
         "WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6",
         1e-310,
         {2040, true, 0, 0}},
        {"overlapping turns at 1e300",
         "WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6",
         1e300,
         {2040, true, kNaN, 0}},
        {"overlapping turns at 1e308",
         "WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6",
         1e308,
         {2040, true, kNaN, 0}},
        {"2000 turns at 10", "TotalCoils=2000 CoilAR=6", 10, {2040, true, 2710.31533, 23292}},
        {"2000 turns, 257 x 5, at 10", "TotalCoils=2000 CoilAR=3", 10, {1536, true, 8.06106897e-14, 0}},
        {"across the axis at 1e-310", "DemtTop=10 DemtBtm=10 WidthTop=60 WidthBtm=60", 1e-310, {1984, true, 0, 0}},
        {"across the axis at 1e300", "DemtTop=10 DemtBtm=10 WidthTop=60 WidthBtm=60", 1e300, {1984, true, kNaN, 0}},
    };
    TempDir dir;
    Record record;
    for (const auto& row : rows) {
        record.Fill(0);
        Generate(dir, row.settings, record);
        Mesh mesh = spyr_mesh::BuildMesh(*record);
        if (row.scale != 0) spyr_mesh::ScaleMesh(mesh, row.scale);
        ExpectCounts(mesh, row.expected, std::string(row.what) + " (" + row.settings + ")");
    }
}

// Two triangles, each row a pair the count must or must not take: only a
// passage through each other that rounding cannot have made, between
// triangles that share no vertex.
TEST(Crossings, PairsOfTriangles) {
    using spyr_mesh::Vec3;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Vec3 a[3], b[3];
        bool shareVertex;  // b's first corner is a's first vertex
        std::size_t crossings;
        // At the edge of the rounding bound, which is taken from a's first
        // corner, the answer is that of this order only.
        bool orderMatters = false;
    } rows[] = {
        {"one pierces the other", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 1, -1}, {1, 1, 1}, {3, 3, 1}}, false, 1},
        {"apart", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 1, 1}, {1, 1, 2}, {3, 3, 2}}, false, 0},
        {"side by side, boxes overlapping",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
         {{3, 3, -1}, {3, 3, 1}, {5, 5, 1}},
         false,
         0},
        {"in one plane, overlapping", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, false, 0},
        {"an edge's end on the other", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 1, 0}, {1, 1, 1}, {3, 3, 1}}, false, 0},
        {"an edge along the other's edge",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
         {{2, 0, -1}, {2, 0, 1}, {2, -2, 1}},
         false,
         0},
        {"piercing, but a vertex in common",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
         {{0, 0, 0}, {1, 1, 1}, {1, 1, -1}},
         true,
         0},
        {"piercing far from the origin",
         {{1e6, 1e6, 1e6}, {1e6 + 4, 1e6, 1e6}, {1e6, 1e6 + 4, 1e6}},
         {{1e6 + 1, 1e6 + 1, 1e6 - 1}, {1e6 + 1, 1e6 + 1, 1e6 + 1}, {1e6 + 3, 1e6 + 3, 1e6 + 1}},
         false,
         1},
        {"piercing at 1e-100",
         {{0, 0, 0}, {4e-100, 0, 0}, {0, 4e-100, 0}},
         {{1e-100, 1e-100, -1e-100}, {1e-100, 1e-100, 1e-100}, {3e-100, 3e-100, 1e-100}},
         false,
         1},
        // b crosses the plane z = x + y of a by d either side, an edge of it
        // through a's inside: 16 d against a rounding bound of 8 epsilon
        // times 64, the edge of the side test at d = 7.1e-15.
        {"crossing by 1e-14, over the rounding bound",
         {{0, 0, 0}, {4, 0, 4}, {0, 4, 4}},
         {{1, 1, 2 - 1e-14}, {1.5, 1, 2.5 + 1e-14}, {1, 1.5, 2.5 + 1e-14}},
         false,
         1,
         true},
        {"crossing by 5e-15, within the rounding bound",
         {{0, 0, 0}, {4, 0, 4}, {0, 4, 4}},
         {{1, 1, 2 - 5e-15}, {1.5, 1, 2.5 + 5e-15}, {1, 1.5, 2.5 + 5e-15}},
         false,
         0},
        // Found by a search: at 4e9 an edge passes a plane by one unit in the
        // last place, which the planes' own rounding hides, and Side sees.
        {"crossing by an ulp at 4e9, within the planes' rounding",
         {{0x1.c305077bc980dp+31, 0x1.c305077bc980dp+31, 0x1.c305077bc980dp+31},
          {0x1.c3050783c980dp+31, 0x1.c305077bc980dp+31, 0x1.c3050781631a7p+31},
          {0x1.c305077bc980dp+31, 0x1.c3050783c980dp+31, 0x1.c305077e2fe73p+31}},
         {{0x1.c305077e36071p+31, 0x1.c305077e88c95p+31, 0x1.c305077e4edaep+31},
          {0x1.c305077f36071p+31, 0x1.c305077ebbfc8p+31, 0x1.c305077f116a6p+31},
          {0x1.c305077e693a4p+31, 0x1.c305077f88c95p+31, 0x1.c305077ebf7eep+31}},
         false,
         1},
        // Found by a search: far below the normal numbers' products the
        // sides may be wrong. There every side is looked at, and only pairs
        // whose boxes overlap count.
        {"at 2^-358, where the sides may be wrong",
         {{0x1.a09adef6b097dp-358, 0x1.fb598754a6b49p-358, 0x1.0b70a598f5388p-361},
          {0x1.de5bc1e7159aap-359, 0x1.790e39714a31cp-359, 0x1.f726db47991ap-363},
          {0x1.01cfdb6f65e4cp-360, 0x1.870bf2fe3a3c9p-358, 0x1.c3032aaec9d2p-358}},
         {{0x1.19fd1db9e0ad2p-358, 0x1.d0e08d8ebbf8dp-358, 0x1.92dbee57a21a8p-361},
          {0x1.22a3a65d01fa8p-359, 0x1.f033f4d67b758p-360, 0x1.d48ac5bcb893ap-358},
          {0x1.ba6411eba94e4p-359, 0x1.4b1f0e131cdb7p-358, 0x1.052e12e77556p-358}},
         false,
         1,
         true},
        {"boxes apart at 2^-357, where the sides say they cross",
         {{0x1.17c94fdb2d0ecp-357, 0x1.44249f1bdb03ep-358, 0x1.030ec87a2cf4ap-358},
          {0x1.e325b52c4cddfp-357, 0x1.2eb60405e379bp-357, 0x1.1f7b5d637f058p-359},
          {0x1.a0f9815fa12e6p-358, 0x1.36d2e2ae48af6p-358, 0x1.93c5c00179338p-357}},
         {{0x1.08183a2de293ep-355, 0x1.517c14471b4fp-361, 0x1.1e7a488f9de3cp-358},
          {0x1.42d39a47a5fd6p-356, 0x1.c2e756a6b9ceap-357, 0x1.ceb683c71b27cp-358},
          {0x1.580dac896480ep-356, 0x1.fd6a58a1aced9p-357, 0x1.94de5f74019d3p-357}},
         false,
         0},
        {"piercing with a corner that has no x",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
         {{1, 1, -1}, {1, 1, 1}, {nan, 3, 1}},
         false,
         1},
        {"a triangle with no x anywhere",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
         {{nan, 1, -1}, {nan, 1, 1}, {nan, 3, 1}},
         false,
         0},
    };
    for (const auto& row : rows) {
        Mesh mesh;
        mesh.vertices.assign(row.a, row.a + 3);
        mesh.vertices.insert(mesh.vertices.end(), row.b + (row.shareVertex ? 1 : 0), row.b + 3);
        const std::uint32_t b0 = row.shareVertex ? 0 : 3, b1 = row.shareVertex ? 3 : 4, b2 = b1 + 1;
        // Whichever corner each triangle starts at, and whichever comes
        // first, the pair is the same.
        const int turns = row.orderMatters ? 1 : 3;
        for (int turnA = 0; turnA < turns; ++turnA) {
            for (int turnB = 0; turnB < turns; ++turnB) {
                std::array<std::uint32_t, 3> a{0, 1, 2}, b{b0, b1, b2};
                std::rotate(a.begin(), a.begin() + turnA, a.end());
                std::rotate(b.begin(), b.begin() + turnB, b.end());
                for (const bool swapped : {false, !row.orderMatters}) {
                    mesh.triangles = swapped ? decltype(mesh.triangles){b, a} : decltype(mesh.triangles){a, b};
                    EXPECT_EQ(spyr_mesh::Measure(mesh).crossings, row.crossings)
                        << row.what << ", turned " << turnA << " and " << turnB << (swapped ? ", swapped" : "");
                }
            }
        }
        // The pair far apart in a larger mesh, between copies of a moved
        // away along x, so that the search's boxes of runs of faces stand
        // between them.
        double span = 0;
        for (const Vec3& p : row.a) span = std::max({span, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        Mesh padded = mesh;
        padded.triangles = {{0, 1, 2}};
        for (int copy = 1; copy <= 6; ++copy) {
            const auto first = static_cast<std::uint32_t>(padded.vertices.size());
            for (const Vec3& p : row.a) padded.vertices.push_back({p.x + 16 * copy * span, p.y, p.z});
            padded.triangles.push_back({first, first + 1, first + 2});
        }
        padded.triangles.push_back({b0, b1, b2});
        EXPECT_EQ(spyr_mesh::Measure(padded).crossings, row.crossings) << row.what << ", among other faces";
    }
}

// A closed tube swept along a helix, as the plug-in lays out its grid: the
// first and last rows the helix's ends, where the tube closes; the last
// profile point repeats the first.
struct Tube {
    int nu, nv;
    double turns, helixRadius, wireRadius, pitch;
};

void Sweep(const Tube& t, SpyrPassRecord& r) {
    r.SurfaceKind = SPYR_SURFACE_KIND_CAPPED;
    r.ProfileCount = t.nu;
    r.RowCount = t.nv;
    for (int v = 0; v < t.nv; ++v) {
        const int body = v < 1 ? 0 : v > t.nv - 3 ? t.nv - 3 : v - 1;
        const double s = static_cast<double>(body) / (t.nv - 3);
        const double angle = 2 * kPi * t.turns * s, c = std::cos(angle), d = std::sin(angle);
        const double radius = v == 0 || v == t.nv - 1 ? 0 : t.wireRadius;
        for (int u = 0; u + 1 < t.nu; ++u) {
            const double phi = 2 * kPi * u / (t.nu - 1);
            const double out = t.helixRadius + radius * std::cos(phi);
            r.Grid[u][v] = {out * c, out * d, -t.pitch * t.turns * s + radius * std::sin(phi)};
        }
        r.Grid[t.nu - 1][v] = r.Grid[0][v];
    }
}

// What is done to the swept grid before it is welded.
enum class Poke { None, NaNPoint, InfinitePoint, FarPoint, Flattened };

void Apply(Poke poke, SpyrPassRecord& r) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const int u = r.ProfileCount / 3, v = r.RowCount / 2;
    switch (poke) {
        case Poke::None: break;
        case Poke::NaNPoint: r.Grid[u][v] = {nan, r.Grid[u][v].y, r.Grid[u][v].z}; break;
        case Poke::InfinitePoint: r.Grid[u][v] = {inf, r.Grid[u][v].y, -inf}; break;
        case Poke::FarPoint: r.Grid[u][v] = {1e300, r.Grid[u][v].y, 1e300}; break;
        case Poke::Flattened:
            for (int i = 0; i < r.ProfileCount; ++i) {
                for (int k = 0; k < r.RowCount; ++k) r.Grid[i][k].z = 0;
            }
            break;
    }
}

TEST(Crossings, SweptTubesKeepTheirCount) {
    const struct {
        const char* what;
        Tube tube;
        Poke poke;
        Expected expected;
    } rows[] = {
        {"17 x 17, apart", {17, 17, 4, 1, 0.2, 0.5}, Poke::None, {480, true, 1.6635217, 0}},
        {"33 x 65, turns through each other", {33, 65, 4, 1, 0.3, 0.4}, Poke::None, {4032, true, 6.86584803, 796}},
        {"257 x 17: a fine profile over few rows", {257, 17, 4, 1, 0.2, 0.5}, Poke::None, {7680, true, 1.71450944, 0}},
        {"257 x 17, turns through each other", {257, 17, 4, 1, 0.3, 0.4}, Poke::None, {7680, true, 3.85787175, 16944}},
        {"17 x 257, turns through each other", {17, 257, 8, 1, 0.3, 0.4}, Poke::None, {8160, true, 13.7537836, 1810}},
        {"65 x 129, wire wider than the helix",
         {65, 129, 3, 0.2, 0.5, 0.6},
         Poke::None,
         {16256, true, 2.94339083, 2779}},
        {"129 x 257, 16 turns apart", {129, 257, 16, 1, 0.1, 0.25}, Poke::None, {65280, true, 3.07502576, 0}},
        {"257 x 257, turns through each other",
         {257, 257, 4, 1, 0.3, 0.4},
         Poke::None,
         {130560, true, 7.09372158, 1938}},
        {"257 x 17, 16 turns through each other", {257, 17, 16, 1, 0.3, 0.4}, Poke::None, {7680, true, 3.09160281, 0}},
        {"257 x 33, wire three pitches wide", {257, 33, 4, 1, 0.3, 0.2}, Poke::None, {15872, true, 6.30260083, 13846}},
        {"257 x 5, one body row", {257, 5, 1, 1, 0.3, 0.2}, Poke::None, {1536, true, 6.92310289e-17, 0}},
        {"129 x 65, no rise", {129, 65, 4, 1, 0.3, 0}, Poke::None, {16128, false, 6.91031652, 49616}},
        {"65 x 65, wire wider than the helix", {65, 65, 4, 0.3, 0.5, 0.5}, Poke::None, {8064, false, 5.7465968, 1857}},
        {"33 x 129, no helix", {33, 129, 4, 0, 0.3, 0.5}, Poke::None, {8128, true, 0.00182751484, 2313}},
        {"257 x 129, 32 turns apart", {257, 129, 32, 1, 0.1, 0.25}, Poke::None, {65024, true, 3.95626526, 0}},
        {"17 x 257, 64 turns through each other",
         {17, 257, 64, 1, 0.1, 0.1},
         Poke::None,
         {8160, true, 7.76903744, 12030}},
        {"33 x 65, a point with no x", {33, 65, 4, 1, 0.3, 0.4}, Poke::NaNPoint, {4032, true, kNaN, 796}},
        {"33 x 65, a point at infinity", {33, 65, 4, 1, 0.3, 0.4}, Poke::InfinitePoint, {4032, true, kNaN, 796}},
        {"33 x 65, a point at 1e300", {33, 65, 4, 1, 0.3, 0.4}, Poke::FarPoint, {4032, true, 5.37536055e+297, 821}},
        {"33 x 65, pressed flat", {33, 65, 4, 1, 0.3, 0.4}, Poke::Flattened, {4024, false, 0, 0}},
    };
    Record record;
    for (const auto& row : rows) {
        record.Fill(0);
        Sweep(row.tube, *record);
        Apply(row.poke, *record);
        ExpectCounts(spyr_mesh::BuildMesh(*record), row.expected, row.what);
    }
}

// The index and the planes that part pairs leave out only pairs the exact
// test would not take: on the hardest coils and tubes, and where the signs
// may not hold (a scale of 1e-100), the count is that of every pair.
TEST(Crossings, EveryPairGivesTheSameCount) {
    const struct {
        const char* settings;
        double scale;
    } coils[] = {
        {"TotalCoils=2000 CoilAR=5", 0},
        {"CoilAR=3 TotalCoils=300 WidthTop=200 WidthBtm=200", 0},
        {"WidthTop=128 WidthBtm=128 TotalCoils=200 CoilAR=6", 1e-100},
        // Where products of three coordinates are no longer normal numbers.
        {"TotalCoils=2000 CoilAR=5", 1e-105},
    };
    TempDir dir;
    Record record;
    for (const auto& coil : coils) {
        record.Fill(0);
        Generate(dir, coil.settings, record);
        Mesh mesh = spyr_mesh::BuildMesh(*record);
        if (coil.scale != 0) spyr_mesh::ScaleMesh(mesh, coil.scale);
        EXPECT_EQ(spyr_mesh::CountCrossings(mesh), spyr_mesh::CountCrossingsPairByPair(mesh)) << coil.settings;
    }
    const struct {
        Tube tube;
        Poke poke;
    } tubes[] = {
        {{17, 33, 4, 1, 0.3, 0.4}, Poke::NaNPoint}, {{17, 33, 4, 1, 0.3, 0.4}, Poke::InfinitePoint},
        {{17, 33, 4, 1, 0.3, 0.4}, Poke::FarPoint}, {{17, 33, 4, 1, 0.3, 0.4}, Poke::Flattened},
        {{33, 33, 4, 0.3, 0.5, 0.5}, Poke::None},
    };
    for (const auto& t : tubes) {
        record.Fill(0);
        Sweep(t.tube, *record);
        Apply(t.poke, *record);
        const Mesh mesh = spyr_mesh::BuildMesh(*record);
        EXPECT_EQ(spyr_mesh::CountCrossings(mesh), spyr_mesh::CountCrossingsPairByPair(mesh))
            << t.tube.nu << " x " << t.tube.nv << ", poke " << static_cast<int>(t.poke);
    }
}

// The tree takes runs of faces in the mesh's order as they come: in any
// other order, and far from the origin, where its boxes' margins are all
// that keeps rounding out, it must find the same pairs.
TEST(Crossings, AnyOrderAndPlaceGivesTheSameCount) {
    const Tube tubes[] = {{33, 33, 4, 1, 0.3, 0.4}, {65, 9, 4, 1, 0.3, 0.2}, {9, 65, 8, 0.2, 0.5, 0.3}};
    Record record;
    for (const Tube& t : tubes) {
        record.Fill(0);
        Sweep(t, *record);
        Mesh mesh = spyr_mesh::BuildMesh(*record);
        const std::size_t expected = spyr_mesh::CountCrossingsPairByPair(mesh);
        const std::string what = std::to_string(t.nu) + " x " + std::to_string(t.nv);
        // A fixed shuffle, so that a failure repeats.
        Mesh shuffled = mesh;
        std::uint32_t state = 12345;
        for (std::size_t i = shuffled.triangles.size() - 1; i > 0; --i) {
            state = state * 1664525u + 1013904223u;
            std::swap(shuffled.triangles[i], shuffled.triangles[state % (i + 1)]);
        }
        EXPECT_EQ(spyr_mesh::CountCrossings(shuffled), expected) << what << ", shuffled";
        for (const double offset : {1e7, -3e12}) {
            Mesh far = mesh;
            for (auto& p : far.vertices) p = {p.x + offset, p.y - offset, p.z + offset};
            EXPECT_EQ(spyr_mesh::CountCrossings(far), spyr_mesh::CountCrossingsPairByPair(far))
                << what << ", moved by " << offset;
        }
    }
}

}  // namespace
}  // namespace spyr_test
