// spyr's facts, its warnings and its files say the same thing about a coil:
// the turns and pitch are those the mesh's rows draw, read back from the
// OBJ; the weld keeps every tube and joins what coincides; a warning claims
// only what was found.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "MeshFiles.h"
#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
const double kNone = std::numeric_limits<double>::quiet_NaN();

std::vector<std::array<double, 3>> ObjVertices(const std::string& text) {
    std::vector<std::array<double, 3>> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::array<double, 3> p{};
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &p[0], &p[1], &p[2]) == 3) v.push_back(p);
    }
    return v;
}

// The helix the OBJ's body rings draw, for a capped coil whose rings are all
// distinct (the writer numbers the vertices in grid order: the top centre,
// then nu - 1 points a ring): each ring's centre, its direction round the
// axis, and the turns from the first body ring to the last, each step the
// short way round.
struct FileHelix {
    double turns = 0, rise = 0;
};

FileHelix HelixOf(const std::vector<std::array<double, 3>>& v, int nu, int nv) {
    const int per = nu - 1;
    auto centre = [&](int ring) {
        std::array<double, 3> c{0, 0, 0};
        for (int u = 0; u < per; ++u) {
            for (int k = 0; k < 3; ++k) c[k] += v[1 + ring * per + u][k] / per;
        }
        return c;
    };
    // Ring k is grid row k + 1; the body is grid rows 2 to nv - 3.
    const int first = 1, last = nv - 4;
    double drawn = 0;
    for (int ring = first; ring < last; ++ring) {
        const auto a = centre(ring), b = centre(ring + 1);
        double d = std::atan2(b[1], b[0]) - std::atan2(a[1], a[0]);
        if (d > kPi) d -= 2 * kPi;
        if (d < -kPi) d += 2 * kPi;
        drawn += d;
    }
    return {std::fabs(drawn) / (2 * kPi), std::fabs(centre(first)[2] - centre(last)[2])};
}

// "4 (the settings ask for 200; ...)": the number after "ask for ", or NaN.
double AskedFor(const std::string& field) {
    const std::size_t at = field.find("ask for ");
    return at == std::string::npos ? kNone : std::stod(field.substr(at + 8));
}

bool Near(double a, double b, double tolerance) {
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

// Rise of the default body: 235/128 (the heights clamp to 10 and 245).
constexpr double kRise = 235.0 / 128;

TEST(CoilFacts, TurnsAndPitchAreThoseTheRowsDraw) {
    const struct {
        const char* what;
        std::vector<std::string> sets;
        double turns;      // the rows'
        double asked;      // the settings', where the rows cannot follow; kNone: the same
        double rise;       // of the body; the pitch is rise / turns
        const char* said;  // in the shape's warning; nullptr: no warning
        bool readTheFile;  // the OBJ's rings are distinct and their centres off the axis
    } rows[] = {
        {"defaults", {}, 4, kNone, kRise, nullptr, true},
        {"the other way, 2.5 turns", {"TotalCoils=-25"}, 2.5, kNone, kRise, nullptr, true},
        // 129 x 9: five body rows four turns apart, one turn a row: all in
        // the plane y = 0.
        {"one turn a row", {"CoilAR=2"}, 0, 4, kRise, "lies flat: each row is 1 turn past the last", true},
        // 17 x 65, 60 steps: 65 turns are 1 1/12 turns a step, a twelfth
        // drawn.
        {"1 1/12 turns a row",
         {"CoilAR=4", "TotalCoils=650"},
         5,
         65,
         kRise,
         "each row is 1.08 turns past the last, so the mesh makes 5 turns",
         true},
        // 200 turns over 28 steps: 7 1/7 turns a step, a seventh drawn.
        {"7 1/7 turns a row",
         {"TotalCoils=2000"},
         4,
         200,
         kRise,
         "each row is 7.14 turns past the last, so the mesh makes 4 turns (pitch 0.458984) where the settings ask "
         "for 200",
         true},
        // 5 x 257, 252 steps of 200/252 turn: the short way is 52/252 turn
        // back, 52 turns, 0.0353 apart: closer than the wire.
        {"0.79 turns a row",
         {"TotalCoils=2000", "CoilAR=6"},
         52,
         200,
         kRise,
         "consecutive turns pass through each other (pitch 0.0353065",
         true},
        // Clockwize 10^6 doubles every angle 10^6 times: 4 million turns
        // over 28 steps, a seventh drawn again.
        {"a million times round", {"Clockwize=1000000"}, 4, 4e6, kRise, "so the mesh makes 4 turns", true},
        // 2 x 2147483647 wraps to -2: four turns, round a centre line
        // 2147483647 times the usual distance from the axis.
        {"Clockwize 2147483647", {"Clockwize=2147483647"}, 4, kNone, kRise, nullptr, true},
        // Arranged, 2 rows a turn: rows a half turn apart, joined across the
        // axis, draw no turn.
        {"half a turn a row",
         {"ShapeArranged=1", "TotalCoils=20"},
         0,
         14,
         kRise,
         "lies flat: each row is 0.5 turns past the last",
         false},
        // 0.4 rows a turn: the float 0.4 makes each step a hair under 2.5
        // turns, so the rows draw a hair under half a turn each.
        {"2.5 turns a row",
         {"ShapeArranged=1", "TotalCoils=4"},
         28 * (1 / double(0.4f) - 2),
         28 / double(0.4f),
         kRise,
         "lies flat: each row is 2.5 turns past the last",
         true},
        // 257 x 5 with caps: one body row, which takes the top end.
        {"one body row", {"CoilAR=3"}, 0, kNone, 0, "lies flat: the solid", true},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const RunResult r = RunSpyr(WithSets({"--info", "-o", dir.File("c.obj")}, row.sets), dir.path());
        ASSERT_EQ(r.status, 0) << row.what << ": " << r.err;

        const std::string turns = InfoField(r.out, "turns"), pitch = InfoField(r.out, "pitch");
        EXPECT_TRUE(Near(std::stod(turns), row.turns, 1e-9)) << row.what << ": " << turns;
        EXPECT_TRUE(Near(AskedFor(turns), row.asked, 1e-9)) << row.what << ": " << turns;
        const double wantPitch = row.turns > 0 ? row.rise / row.turns : kNone;
        const double askedPitch = std::isnan(row.asked) ? kNone : row.rise / row.asked;
        if (std::isnan(wantPitch)) {
            EXPECT_EQ(pitch.rfind("n/a (no turn", 0), 0u) << row.what << ": " << pitch;
        } else {
            EXPECT_TRUE(Near(std::stod(pitch), wantPitch, 1e-9)) << row.what << ": " << pitch;
        }
        EXPECT_TRUE(Near(AskedFor(pitch), askedPitch, 1e-9)) << row.what << ": " << pitch;

        const std::string warnings = WithoutNotes(r.err);
        if (row.said == nullptr) {
            EXPECT_EQ(warnings, "") << row.what;
        } else {
            EXPECT_EQ(warnings.compare(0, 15, "spyr: warning: "), 0) << row.what << ": " << r.err;
            EXPECT_NE(warnings.find(row.said), std::string::npos) << row.what << ": " << r.err;
            EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << row.what << ": one line: " << r.err;
        }
        if (!row.readTheFile) continue;
        int nu = 0, nv = 0;
        ASSERT_EQ(std::sscanf(InfoField(r.out, "grid").c_str(), "%d x %d", &nu, &nv), 2) << row.what;
        const auto vertices = ObjVertices(ReadBytes(dir.File("c.obj")));
        ASSERT_EQ(vertices.size(), static_cast<std::size_t>((nu - 1) * (nv - 2) + 2)) << row.what;
        const FileHelix file = HelixOf(vertices, nu, nv);
        EXPECT_NEAR(file.turns, std::stod(turns), 1e-6) << row.what << ": the OBJ's rings";
        if (file.turns > 1e-6) {
            EXPECT_TRUE(Near(file.rise / file.turns, std::stod(pitch), 1e-6)) << row.what << ": the OBJ's pitch";
        }
    }
}

// The vertices and faces of coils far from the origin, thin, flat or
// gathered, counted by hand: a ring of distinct points is never welded into
// fewer, and points the generator puts at one place are one vertex (the
// seam, the collapsed cap rows, gathered polygon points, turns at one
// height). 33 x 33 with caps: 31 rings of 32 and two centres; 30 x 32 body
// quads and two fans of 32.
TEST(CoilFacts, WeldKeepsEveryTubeAndJoinsWhatCoincides) {
    const struct {
        const char* what;
        std::vector<std::string> sets;
        std::size_t vertices, triangles;
        bool closed;
    } rows[] = {
        {"defaults", {}, 994, 1984, true},
        {"1.96e9 from the axis", {"Clockwize=2147483647"}, 994, 1984, true},
        {"1.96e9 from the axis, the other way", {"Clockwize=-2147483647"}, 994, 1984, true},
        // 2 x -2^31 wraps to 0: no turn, the tube in the plane y = 0.
        {"1.96e9 from the axis, no turn", {"Clockwize=-2147483648"}, 994, 1984, true},
        {"1.96e9 from the axis, the thinnest tube",
         {"Clockwize=2147483647", "WidthTop=1", "WidthBtm=1"},
         994,
         1984,
         true},
        // The top end 1.8e16 from the axis with a tube 1.7e7 wide, the bottom
        // 1.96e9 away with the usual one.
        {"1.8e16 from the axis", {"WidthTop=2147483647", "Clockwize=-2147483648"}, 994, 1984, true},
        {"8.4e6 from the axis", {"DemtTop=-2147483648", "ZPosBtm=2147483647", "TotalCoils=3e38"}, 994, 1984, true},
        // Gathered on 4 corners, the last computed apart from the first.
        {"crystallized square far out",
         {"ShapeNum=2", "ShapeCrystallized=1", "Clockwize=2147483647"},
         31 * 4 + 2,
         30 * 8 + 2 * 4,
         true},
        {"crystallized octagon, 5 x 257, far out",
         {"ShapeNum=6", "CoilAR=6", "Clockwize=2147483647"},
         255 * 4 + 2,
         254 * 8 + 2 * 4,
         true},
        {"no turn direction", {"Clockwize=0"}, 994, 1984, true},
        // Both ends at one height: rows one turn (7 rows) apart coincide up
        // to rounding: 7 body rings, one cap ring and one centre for both
        // ends; the faces stay, on shared edges.
        {"turns at one height", {"ZPosTop=128", "ZPosBtm=128"}, 7 * 32 + 32 + 1, 1984, false},
        // Every row collapses to its centre; the caps and the first body row
        // share the top one, the last body row and the caps the bottom one.
        {"a tube of no width", {"WidthTop=0", "WidthBtm=0"}, 29, 0, false},
        {"open cylinder", {"isCylinder=1"}, 33 * 32, 2048, false},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const RunResult r = RunSpyr(WithSets({"--info", "-o", dir.File("c.obj")}, row.sets), dir.path());
        ASSERT_EQ(r.status, 0) << row.what << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "vertices"), std::to_string(row.vertices)) << row.what;
        EXPECT_EQ(InfoField(r.out, "triangles"), std::to_string(row.triangles)) << row.what;
        EXPECT_EQ(InfoField(r.out, "closed"), row.closed ? "yes" : "no") << row.what;
        EXPECT_EQ(InfoField(r.out, "volume") == "n/a (open mesh)", !row.closed) << row.what;
        const ObjFile obj = ReadObj(ReadBytes(dir.File("c.obj")));
        ASSERT_TRUE(obj.ok) << row.what;
        EXPECT_EQ(obj.vertices, row.vertices) << row.what;
        EXPECT_EQ(2 * obj.quads + obj.triangles, row.triangles) << row.what;
    }
}

// A warning names the cause it found: faces that cross only when some were
// found to, a tube of no width only when it has none, a tube that meets
// itself only when it does.
TEST(CoilFacts, WarningsClaimOnlyWhatWasFound) {
    const struct {
        const char* what;
        std::vector<std::string> sets;
        const char* said;  // nullptr: no warning
        std::vector<const char*> notSaid;
    } rows[] = {
        // 4 turns 0.459 apart round a centre line 1.96e9 from the axis: long
        // thin faces that rounding could make cross, but none does.
        {"crystallized square far out", {"ShapeNum=2", "ShapeCrystallized=1", "Clockwize=2147483647"}, nullptr, {}},
        {"7 1/7 turns a row", {"TotalCoils=2000"}, "too far apart to follow the helix", {"pass through", "0 pairs"}},
        // A tube 0.0078 wide 1.8e16 from the axis, where a double holds
        // steps of 2 or 4: the rounding draws it, and merges its points.
        {"a tube below the coordinates' rounding",
         {"WidthTop=1", "WidthBtm=1", "DemtTop=-2147483648", "DemtBtm=-2147483648", "Clockwize=2147483647"},
         "the tube (0.00781 wide) is lost in the rounding of coordinates of 1.8e+16",
         {"where the tube meets itself", "no width"}},
        // The wire spans 1024 steps of a double at 2^35 from the axis: drawn;
        // 512 at 2^36: lost, and the rounding is what the warning blames.
        {"a tube 1024 steps of the rounding wide",
         {"WidthTop=1", "DemtTop=-8388608", "Clockwize=1048576"},
         "the surface passes through itself",
         {"lost in the rounding"}},
        {"a tube 512 steps of the rounding wide",
         {"WidthTop=1", "DemtTop=-8388608", "Clockwize=2097152"},
         "the tube (0.00781 wide) is lost in the rounding of coordinates of 6.87e+10, where a double holds steps of "
         "1.53e-05",
         {}},
        {"a tube of no width", {"WidthTop=0", "WidthBtm=0"}, "the mesh has no faces (the tube has no width)", {}},
        // Open, of no turn and no height: every row on the first, a wire
        // the rounding keeps.
        {"rows on one another",
         {"isCylinder=1", "TotalCoils=0", "ZPosTop=128", "ZPosBtm=128"},
         "the mesh has no faces (each row lies on the last",
         {"lost in the rounding", "no width"}},
        {"a helix of no diameter", {"DemtTop=0", "DemtBtm=0"}, "reaches across the coil's axis", {"0 pairs"}},
        // Without a turn there is no sweep across the axis: flat, nothing more.
        {"a helix of no diameter, no turn", {"DemtTop=0", "DemtBtm=0", "TotalCoils=0"}, "lies flat", {"axis"}},
        // No turn: a solid of no volume, which has no sign.
        {"no turn", {"TotalCoils=0"}, "on average 0 of its wire's thickness (volume 0)", {"-0"}},
        // The turns pass through each other where the wire is widest.
        {"turns passing through each other, the top wire wide",
         {"WidthTop=120", "DemtTop=120"},
         "wire diameter 0.9375;",
         {}},
        // A crystallized triangle reaching across the axis, though none of
        // its faces cross.
        {"across the axis, no faces crossing",
         {"DemtTop=10", "DemtBtm=10", "ShapeNum=1", "ShapeCrystallized=1"},
         "reaches across the coil's axis",
         {"intersect"}},
        // Turned the other way, the sections touch the axis from beyond it.
        {"touching the axis from beyond",
         {"DemtTop=20", "DemtBtm=20", "Clockwize=-1"},
         "passes through itself",
         {"axis"}},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const RunResult r = RunSpyr(WithSets({"-o", dir.File("c.obj")}, row.sets), dir.path());
        ASSERT_EQ(r.status, 0) << row.what << ": " << r.err;
        if (row.said == nullptr) {
            EXPECT_EQ(r.err, "") << row.what;
            continue;
        }
        EXPECT_NE(r.err.find(row.said), std::string::npos) << row.what << ": " << r.err;
        for (const char* word : row.notSaid)
            EXPECT_EQ(r.err.find(word), std::string::npos) << row.what << ": " << r.err;
    }
}

}  // namespace
}  // namespace spyr_test
