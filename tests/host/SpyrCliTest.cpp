// spyr run as a user runs it: a separate process, files read back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MeshFiles.h"
#include "RunSpyr.h"
#include "TempDir.h"
#include "geometry/Pi.h"

namespace spyr_test {
namespace {

using spyr::kPi;

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    return names;
}

struct FormatCase {
    const char* what;
    std::vector<std::string> sets;
    bool closed;
    std::size_t vertices, triangles;  // after welding
};

TEST(SpyrCli, EveryFormatReadsBackWithTheRightCounts) {
    const FormatCase cases[] = {
        // 31 rings of 32 + two cap centres; 30 x 32 body quads + 2 x 32 cap fans.
        {"default coil", {}, true, 994, 1984},
        // 33 rings of 32, no caps.
        {"cylinder", {"isCylinder=1"}, false, 1056, 2048},
        // Negative turns mirror the grid, whose faces then point inward.
        {"cylinder wound backwards", {"isCylinder=1", "TotalCoils=-25"}, false, 1056, 2048},
        {"turned the other way", {"Clockwize=-1"}, true, 994, 1984},
        // Square gathered on its corners: 4 distinct points a ring, 4 quads a row.
        {"crystallized square", {"ShapeNum=2", "ShapeCrystallized=1"}, true, 31 * 4 + 2, 30 * 8 + 2 * 4},
        // Rows 1 to 255 are rings of 4 distinct points.
        {"octagon, long", {"ShapeNum=6", "CoilAR=6"}, true, 255 * 4 + 2, 254 * 8 + 2 * 4},
    };
    for (const FormatCase& c : cases) {
        TempDir dir;
        const std::vector<std::string> args = {"--info",          "-o", dir.File("c.obj"), "-o",
                                               dir.File("c.stl"), "-o", dir.File("c.ply"), "-o",
                                               dir.File("c.svg")};
        const RunResult r = RunSpyr(WithSets(args, c.sets), dir.path());
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "vertices"), std::to_string(c.vertices)) << c.what;
        EXPECT_EQ(InfoField(r.out, "triangles"), std::to_string(c.triangles)) << c.what;
        EXPECT_EQ(InfoField(r.out, "closed"), c.closed ? "yes" : "no") << c.what;
        EXPECT_EQ(InfoField(r.out, "plug-in"), "Spyr,3");

        const ObjFile obj = ReadObj(ReadBytes(dir.File("c.obj")));
        ASSERT_TRUE(obj.ok) << c.what;
        EXPECT_EQ(obj.vertices, c.vertices) << c.what;
        EXPECT_EQ(2 * obj.quads + obj.triangles, c.triangles) << c.what;

        const TriangleSoup stl = ReadStl(ReadBytes(dir.File("c.stl")));
        ASSERT_TRUE(stl.ok) << c.what;
        EXPECT_EQ(stl.triangles.size(), c.triangles) << c.what;
        EXPECT_EQ(stl.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(IsClosedManifold(stl), c.closed) << c.what;
        // An open tube's signed volume lacks only its two end discs' share,
        // small against the tube's: outward faces keep it positive too.
        EXPECT_GT(Volume(stl), 0) << c.what << ": faces must point outward";

        const TriangleSoup ply = ReadPly(ReadBytes(dir.File("c.ply")));
        ASSERT_TRUE(ply.ok) << c.what;
        EXPECT_EQ(ply.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(ply.triangles.size(), c.triangles) << c.what;
        EXPECT_EQ(IsClosedManifold(ply), c.closed) << c.what;

        const std::string svg = ReadBytes(dir.File("c.svg"));
        EXPECT_EQ(svg.compare(0, 4, "<svg"), 0) << c.what;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << c.what;
        EXPECT_GT(svg.find("<polygon"), 0u) << c.what;
        EXPECT_EQ(ListDir(dir.path()).size(), 4u) << c.what << ": no temporary files left";
    }
}

// Constant radii: the swept tube's volume is area x helix radius x angle.
// The mesh differs from it only by the profile polygon's area and by the
// chords of the sweep, whose segments of angle d hold area x R x sin d.
TEST(SpyrCli, VolumeAgreesWithTheSweptTube) {
    const struct {
        const char* what;
        std::vector<std::string> sets;
        double area;      // of the profile as the grid has it, per unit radius squared
        double segments;  // body segments
    } cases[] = {
        {"circle 17 x 65", {"CoilAR=4"}, 8 * std::sin(2 * kPi / 16), 60},
        {"circle turned the other way", {"CoilAR=4", "Clockwize=-1"}, 8 * std::sin(2 * kPi / 16), 60},
        {"rotated square 5 x 257", {"CoilAR=6", "ShapeNum=2", "ShapeRotated=1"}, 2, 252},
        {"octagon 9 x 129", {"CoilAR=5", "ShapeNum=6"}, 4 * std::sin(2 * kPi / 8), 124},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<std::string> args = {
            "--info", "-o",          dir.File("v.stl"), "--set",       "TotalCoils=15", "--set",      "WidthTop=40",
            "--set",  "WidthBtm=40", "--set",           "DemtTop=180", "--set",         "DemtBtm=180"};
        const RunResult r = RunSpyr(WithSets(args, c.sets), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const TriangleSoup stl = ReadStl(ReadBytes(dir.File("v.stl")));
        ASSERT_TRUE(IsClosedManifold(stl)) << c.what;
        const double rTube = 40 / 256.0, rHelix = 180 / 256.0, angle = 2 * kPi * 1.5;
        const double d = angle / c.segments;
        const double swept = c.area * rTube * rTube * rHelix * angle;
        const double expected = swept * std::sin(d) / d;
        const double volume = std::stod(InfoField(r.out, "volume"));
        EXPECT_NEAR(volume / expected, 1.0, 2e-3) << c.what << ": swept tube " << swept;
        EXPECT_NEAR(Volume(stl) / volume, 1.0, 1e-5) << c.what << ": the STL encloses the same volume";
        // The discretisation itself stays within its bound of the exact tube.
        const double circle = kPi * rTube * rTube * rHelix * angle;
        EXPECT_LT(std::fabs(volume - circle) / circle, 1 - c.area / kPi + d * d / 6 + 2e-3) << c.what;
    }
}

std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += {c, '\0'};
    return out;
}

std::string Utf16Be(const std::string& ascii) {
    std::string out = "\xFE\xFF";
    for (char c : ascii) out += {'\0', c};
    return out;
}

// The override goes in front of the first [Setup] section's keys, wherever
// the plug-in finds that section: whatever the file's encoding and line
// ends, and with the file's other keys still counting. A path means the same
// as without --set: no file there (or a directory) is the defaults plus the
// overrides. Each row is checked on the coil the plug-in made.
TEST(SpyrCli, SetOverridesWithoutTouchingTheUsersFile) {
    enum Kind { File, Directory, Missing };
    const struct {
        const char* what;
        Kind kind;
        std::string text;
        const char* grid;  // with the file's own CoilAR and --set isCylinder=1 --set ShapeNum=2
    } cases[] = {
        {"UTF-8, CR LF", File, "; mine\r\n[setup]\r\nCoilAR=1\r\nisCylinder=0\r\n", "65 x 17"},
        {"UTF-8 byte-order mark", File, "\xEF\xBB\xBF[Setup]\nCoilAR=5\nisCylinder=0\n", "9 x 129"},
        {"UTF-8 byte-order mark, lone CR", File, "\xEF\xBB\xBF[ SETUP ]\rCoilAR=2\risCylinder=0\r", "129 x 9"},
        {"UTF-16LE", File, Utf16Le("[Setup]\r\nCoilAR=5\r\nisCylinder=0\r\n"), "9 x 129"},
        {"UTF-16BE", File, Utf16Be("[Setup]\nCoilAR=4\n"), "17 x 65"},
        {"UTF-16LE, no Setup section", File, Utf16Le("[Other]\r\nCoilAR=4\r\n"), "33 x 33"},
        {"UTF-16 lone surrogate reads as empty", File, Utf16Le("[Setup]\nCoilAR=4\n") + std::string("\x00\xD8", 2),
         "33 x 33"},
        {"invalid UTF-8 reads as empty", File, "[Setup]\nCoilAR=4\n; \xC3\n", "33 x 33"},
        {"header on the last line", File, "[Other]\nCoilAR=2\n[Setup]", "33 x 33"},
        {"no Setup section", File, "[Other]\nCoilAR=2\n", "33 x 33"},
        {"second Setup section", File, "[Setup]\nCoilAR=3\n[Setup]\nCoilAR=1\n", "257 x 5"},
        {"a directory", Directory, "", "33 x 33"},
        {"no file", Missing, "", "33 x 33"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string settings = dir.File("user.ini");
        if (c.kind == File) dir.Write("user.ini", c.text);
        if (c.kind == Directory) {
            ASSERT_EQ(::mkdir(settings.c_str(), 0755), 0);
        }
        const RunResult r = RunSpyr({settings, "--set", "isCylinder=1", "--set", "ShapeNum=2", "--info"}, dir.path());
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "grid"), std::string(c.grid) + " (profile points x rows)") << c.what;
        EXPECT_EQ(InfoField(r.out, "surface"), "cylinder (open)") << c.what;
        // An open square tube: every row a ring of ProfileCount - 1 distinct points.
        int nu = 0, nv = 0;
        ASSERT_EQ(std::sscanf(c.grid, "%d x %d", &nu, &nv), 2);
        EXPECT_EQ(InfoField(r.out, "vertices"), std::to_string((nu - 1) * nv)) << c.what;
        if (c.kind == File) {
            EXPECT_EQ(ReadBytes(settings), c.text) << c.what << ": the user's file is untouched";
        }
        if (c.kind == Missing) {
            EXPECT_NE(::access(settings.c_str(), F_OK), 0) << c.what << ": still no file";
        }
        EXPECT_EQ(ListDir(dir.path()).size(), c.kind == Missing ? 0u : 1u)
            << c.what << ": the private settings copy is removed";
    }
    TempDir dir;
    const RunResult noFile = RunSpyr({"--set", "CoilAR=5", "--info"}, dir.path());
    EXPECT_EQ(InfoField(noFile.out, "grid"), "9 x 129 (profile points x rows)");
}

// Without --set a path gives what the plug-in gives: the defaults for no file
// or a directory, with a note that says so.
TEST(SpyrCli, NoFileAtThePathGivesTheDefaults) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    // Names no file can have: longer than the file system holds, or than
    // any path.
    for (const std::string& path : {dir.File("absent.ini"), dir.File("sub"), dir.File(std::string(NAME_MAX + 1, 'n')),
                                    dir.File(std::string(PATH_MAX, 'n'))}) {
        const RunResult r = RunSpyr({path, "--info"}, dir.path());
        EXPECT_EQ(r.status, 0) << path.substr(0, 80) << ": " << r.err.substr(0, 200);
        EXPECT_EQ(InfoField(r.out, "grid"), "33 x 33 (profile points x rows)") << path.substr(0, 80);
        EXPECT_EQ(InfoField(r.out, "vertices"), "994") << path.substr(0, 80);
        EXPECT_NE(r.err.find("built-in defaults"), std::string::npos) << path.substr(0, 80);
    }
}

TEST(SpyrCli, ErrorsAreOneLineWithTheirStatusAndWriteNothing) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A socket, and a file that this test process (another process to
    // spyr) holds write-locked with flock.
    TempDir other;
    const std::string socketPath = other.File("socket.ini");
    const int sock = BindUnixSocket(socketPath);
    ASSERT_GE(sock, 0);
    const std::string locked = other.Write("locked.ini", "[Setup]\nCoilAR=1\n");
    const int lockFd = ::open(locked.c_str(), O_RDWR);
    ASSERT_TRUE(lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0);
    const std::string out = dir.File("out.stl"), outObj = dir.File("out.obj");
    const std::string mine = other.Write("my.ini", "[Setup]\nTotalCoils=100\nCoilAR=6\n");
    // The same file behind a path longer than the system opens.
    std::string farAway = other.path() + "/";
    while (farAway.size() <= PATH_MAX) farAway += "./";
    farAway += "my.ini";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"unknown extension", {"-o", dir.File("coil.xyz"), "-o", out}, 2, "unknown output format"},
        {"unwritable output", {"-o", out, "-o", dir.File("no/such/dir/coil.obj")}, 2, "cannot write"},
        {"--set without =", {"--set", "CoilAR", "-o", out}, 2, "KEY=VALUE"},
        {"--set without key", {"--set", "=3", "-o", out}, 2, "needs a key"},
        {"--set on two lines", {"--set", "CoilAR=1\nisCylinder=1", "-o", out}, 2, "single line"},
        // Such bytes would make the whole settings copy read as empty.
        {"--set value not UTF-8", {mine, "--set", "ShapeNum=\xFF", "-o", out}, 2, "UTF-8"},
        {"--set key not UTF-8", {mine, "--set", "Shape\xC3Num=1", "--info", "-o", out}, 2, "UTF-8"},
        {"--scale zero", {"--scale", "0", "-o", out}, 2, "--scale needs a positive number"},
        {"--scale negative", {"--scale", "-2", "-o", out}, 2, "--scale needs a positive number"},
        {"--scale not a number", {"--scale", "ten", "-o", out}, 2, "--scale needs a positive number"},
        {"--scale beyond a double", {"--scale", "1e400", "-o", out}, 2, "--scale needs a positive number"},
        // STL, PLY and 3MF hold floats; OBJ, SVG and --info doubles, and the
        // volume grows as the cube of the scale.
        {"--scale beyond a float, STL", {"--scale", "1e39", "-o", out}, 2, "too large for STL, PLY and 3MF"},
        {"--scale beyond a float, PLY",
         {"--scale", "4e38", "-o", dir.File("out.ply")},
         2,
         "too large for STL, PLY and 3MF"},
        {"--scale whose volume is not finite, OBJ", {"--scale", "1e103", "-o", outObj}, 2, "volume"},
        {"--scale whose volume is not finite, --info", {"--scale", "1e308", "--info"}, 2, "volume"},
        {"--scale whose volume is not finite, SVG", {"--scale", "1e200", "-o", dir.File("out.svg")}, 2, "volume"},
        {"unknown option", {"--frobnicate", "-o", out}, 2, "unknown option"},
        {"FIFO as settings", {fifo, "-o", out}, 1, "cannot read settings file"},
        {"FIFO as settings, with --set", {fifo, "--set", "CoilAR=1", "-o", out}, 1, "cannot read settings file"},
        {"device as settings, with --set",
         {"/dev/zero", "--set", "CoilAR=1", "-o", out},
         1,
         "cannot read settings file"},
        {"socket as settings, with --set", {socketPath, "--set", "CoilAR=1", "-o", out}, 1, "not a regular file"},
        {"write-locked settings", {locked, "-o", out}, 1, "write-locked by another process"},
        {"write-locked settings, with --set",
         {locked, "--set", "CoilAR=2", "-o", out},
         1,
         "write-locked by another process"},
        {"settings path longer than PATH_MAX", {farAway, "-o", out}, 1, "PATH_MAX"},
        {"settings path longer than PATH_MAX, with --set", {farAway, "--set", "CoilAR=2", "-o", outObj}, 1, "PATH_MAX"},
        {"missing plug-in", {"--plugin", dir.File("libNone.so"), "-o", out}, 1, "cannot load plug-in"},
        {"not a plug-in", {"--plugin", SPYR_NOT_A_PLUGIN, "-o", out}, 1, "no entry point PluginRgstHQ2"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunSpyr(c.args, dir.path());  // a blocking read of the FIFO would hang here
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line: " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(::access(out.c_str(), F_OK), -1) << c.what << ": nothing written";
        EXPECT_EQ(ListDir(dir.path()).size(), 1u) << c.what << ": only the FIFO is left";
    }
    EXPECT_EQ(ReadBytes(mine), "[Setup]\nTotalCoils=100\nCoilAR=6\n");
    ::close(lockFd);
    ::close(sock);
}

// Outputs are all or nothing: when one cannot be put in place, the ones
// already replaced get their earlier contents back, or go away again if
// they did not exist.
TEST(SpyrCli, OutputsAreReplacedAllOrNothing) {
    for (bool existed : {true, false}) {
        TempDir dir;
        const std::string first = dir.File("coil.obj"), second = dir.File("coil.stl");
        if (existed) dir.Write("coil.obj", "earlier\n");
        ASSERT_EQ(::mkdir(second.c_str(), 0755), 0);  // no file can replace a directory
        const RunResult r = RunSpyr({"-o", first, "-o", dir.File("coil.svg"), "-o", second}, dir.path());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("cannot write " + second), std::string::npos) << r.err;
        if (existed) {
            EXPECT_EQ(ReadBytes(first).substr(0, 20), "earlier\n") << "the earlier file is back";
        } else {
            EXPECT_NE(::access(first.c_str(), F_OK), 0) << "the new file is gone again";
        }
        EXPECT_NE(::access(dir.File("coil.svg").c_str(), F_OK), 0);
        EXPECT_EQ(ListDir(dir.path()).size(), existed ? 2u : 1u) << "no temporary files left";
    }
    // And when all can be put in place, all are replaced.
    TempDir dir;
    dir.Write("coil.obj", "earlier\n");
    const RunResult r = RunSpyr({"-o", dir.File("coil.obj"), "-o", dir.File("coil.stl")}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir.File("coil.obj")).compare(0, 13, "# spyr coil: "), 0);
    EXPECT_EQ(ListDir(dir.path()).size(), 2u);
}

// The spring's facts, worked out by hand from the settings. With widths of
// 20 the tube radius is 20/256 (wire 20/128 = 0.15625); the height clamp
// (half the width, 10) moves ZPosTop 0 to 10 and ZPosBtm 255 to 245, so
// the body runs from z = 118/128 = 0.921875 down to -117/128, a rise of
// 235/128 = 1.8359375, and the tube reaches from 128/128 to -127/128 (free
// height 255/128 = 1.9921875). The helix diameter 234 is a mean coil
// diameter of 234/128 = 1.828125.
TEST(SpyrCli, InfoGivesTheSpringFacts) {
    const double kNoTurn = -1;  // pitch "n/a (no turn)"
    const struct {
        const char* what;
        std::vector<std::string> args;
        double wireTop, wireBtm, coilTop, coilBtm, freeHeight, turns, pitch;
    } cases[] = {
        // 4 turns: pitch 1.8359375 / 4.
        {"defaults", {}, 0.15625, 0.15625, 1.828125, 1.828125, 1.9921875, 4, 0.458984375},
        {"defaults in mm", {"--scale", "10"}, 1.5625, 1.5625, 18.28125, 18.28125, 19.921875, 4, 4.58984375},
        // Widths 60 and 8 (clamp heights 30 and 4): ZPosTop 30, ZPosBtm 251,
        // z from 98/128 to -123/128, the tube from 128/128 to -127/128;
        // 5 turns over 221/128.
        {"conical",
         {"--set", "WidthTop=60", "--set", "WidthBtm=8", "--set", "DemtTop=170", "--set", "DemtBtm=40", "--set",
          "TotalCoils=50"},
         0.46875,
         0.0625,
         1.328125,
         0.3125,
         1.9921875,
         5,
         0.3453125},
        // The mirror image: the same spring.
        {"Clockwize -1", {"--set", "Clockwize=-1"}, 0.15625, 0.15625, 1.828125, 1.828125, 1.9921875, 4, 0.458984375},
        // A negative width is said as the settings give it: the wire
        // pinches to nothing between the ends. Half of it, -10, is the top
        // end's room: ZPosTop stays 0, the tube reaches 10/128 above z = 1,
        // and 245/128 over 4 turns.
        {"a negative wire",
         {"--set", "WidthTop=-20"},
         -0.15625,
         0.15625,
         1.828125,
         1.828125,
         2.0703125,
         4,
         0.478515625},
        // Angles and the centre's distance doubled: 8 turns round a centre
        // line of diameter 2 x 234/128; pitch 235/128 / 8.
        {"Clockwize 2", {"--set", "Clockwize=2"}, 0.15625, 0.15625, 3.65625, 3.65625, 1.9921875, 8, 0.2294921875},
        // 8 rows a turn, 28 body steps (33 rows less 4 cap rows, less 1):
        // 3.5 turns; pitch 235/128 / 3.5 = 235/448.
        {"arranged",
         {"--set", "ShapeArranged=1", "--set", "TotalCoils=80"},
         0.15625,
         0.15625,
         1.828125,
         1.828125,
         1.9921875,
         3.5,
         235.0 / 448},
        // No caps, still the clamped heights.
        {"cylinder", {"--set", "isCylinder=1"}, 0.15625, 0.15625, 1.828125, 1.828125, 1.9921875, 4, 0.458984375},
        // Width 300: the diameter clamp 254 - 300 = -46 puts the centre line
        // 46/256 beyond the axis, a diameter of 46/128; the height clamp (150,
        // then 255 - 150 = 105) puts both ends at z = 23/128: pitch 0, free
        // height one wire.
        {"tube wider than 254",
         {"--set", "WidthTop=300", "--set", "WidthBtm=300"},
         2.34375,
         2.34375,
         0.359375,
         0.359375,
         2.34375,
         4,
         0},
        {"no turns", {"--set", "TotalCoils=0"}, 0.15625, 0.15625, 1.828125, 1.828125, 1.9921875, 0, kNoTurn},
        // 257 x 5: one body row, which takes the top end, so no turn; the
        // bottom caps' ring of half the radius is the lowest, at -117/128 -
        // 10/256 = -122/128.
        {"one body row", {"--set", "CoilAR=3"}, 0.15625, 0.15625, 1.828125, 1.828125, 250.0 / 128, 0, kNoTurn},
    };
    auto pair = [](const std::string& field, double& top, double& btm) {
        return std::sscanf(field.c_str(), "%lf top, %lf bottom", &top, &btm) == 2;
    };
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-10 * std::max(1.0, std::fabs(b)); };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.push_back("--info");
        const RunResult r = RunSpyr(args, dir.path());
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        double top = 0, btm = 0;
        ASSERT_TRUE(pair(InfoField(r.out, "wire diameter"), top, btm)) << c.what << ": " << r.out;
        EXPECT_TRUE(near(top, c.wireTop) && near(btm, c.wireBtm)) << c.what << ": wire " << top << ", " << btm;
        ASSERT_TRUE(pair(InfoField(r.out, "coil diameter"), top, btm)) << c.what << ": " << r.out;
        EXPECT_TRUE(near(top, c.coilTop) && near(btm, c.coilBtm)) << c.what << ": coil " << top << ", " << btm;
        EXPECT_TRUE(near(std::stod(InfoField(r.out, "free height")), c.freeHeight)) << c.what << ": " << r.out;
        EXPECT_TRUE(near(std::stod(InfoField(r.out, "turns")), c.turns)) << c.what << ": " << r.out;
        if (c.pitch == kNoTurn) {
            EXPECT_EQ(InfoField(r.out, "pitch"), "n/a (no turn)") << c.what;
        } else {
            EXPECT_TRUE(near(std::stod(InfoField(r.out, "pitch")), c.pitch)) << c.what << ": " << r.out;
        }
    }
}

// The facts come from the settings the plug-in read: the same file or
// --set copy, decimals with the same locale separator. 45,5 tenths in a
// comma locale are the float 4.55 turns; 45.5 is unreadable there (4 turns).
TEST(SpyrCli, SpringFactsReadTheSettingsAsThePluginDoes) {
    const locale_t comma = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (comma == static_cast<locale_t>(0)) {
        if (std::getenv("CI") != nullptr) FAIL() << "locale de_DE.UTF-8 is missing; the test command generates it";
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    ::freelocale(comma);
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved != nullptr ? saved : "";
    const struct {
        const char* locale;
        const char* value;
        const char* turns;  // the float 4.55 reads back from "4.55"
    } cases[] = {
        {"de_DE.UTF-8", "45,5", "4.55"},
        {"de_DE.UTF-8", "45.5", "4"},
        {"C", "45.5", "4.55"},
        {"C", "45,5", "4"},
    };
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        TempDir dir;
        const std::string file = dir.Write("s.ini", std::string("[Setup]\nTotalCoils=") + c.value + "\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{file, "--info"}, {"--set", std::string("TotalCoils=") + c.value, "--info"}}) {
            const RunResult r = RunSpyr(args, dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(InfoField(r.out, "turns"), c.turns) << c.locale << " " << args[0];
        }
    }
    if (saved != nullptr)
        ::setenv("LC_ALL", before.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

// --scale S: every exported coordinate times S, sizes in millimetres.
TEST(SpyrCli, ScaleMultipliesEveryExportedCoordinate) {
    TempDir dir;
    const std::vector<std::string> sets = {"--set", "ShapeNum=3", "--set", "CoilAR=4"};
    std::vector<std::string> plain = {"--info",          "-o", dir.File("1.stl"), "-o", dir.File("1.ply"), "-o",
                                      dir.File("1.obj"), "-o", dir.File("1.svg")};
    std::vector<std::string> scaled = {
        "--info",          "--scale", "12.5",           "-o", dir.File("s.stl"), "-o", dir.File("s.ply"), "-o",
        dir.File("s.obj"), "-o",      dir.File("s.svg")};
    plain.insert(plain.end(), sets.begin(), sets.end());
    scaled.insert(scaled.end(), sets.begin(), sets.end());
    const RunResult a = RunSpyr(plain, dir.path()), b = RunSpyr(scaled, dir.path());
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(InfoField(a.out, "unit"), "model units");
    EXPECT_EQ(InfoField(b.out, "unit"), "mm (12.5 mm per model unit)");
    EXPECT_EQ(InfoField(a.out, "vertices"), InfoField(b.out, "vertices"));
    EXPECT_NEAR(std::stod(InfoField(b.out, "volume")), std::stod(InfoField(a.out, "volume")) * 12.5 * 12.5 * 12.5,
                1e-6);

    for (const char* ext : {"stl", "ply"}) {
        const std::string e = ext;
        const TriangleSoup one =
            e == "stl" ? ReadStl(ReadBytes(dir.File("1.stl"))) : ReadPly(ReadBytes(dir.File("1.ply")));
        const TriangleSoup big =
            e == "stl" ? ReadStl(ReadBytes(dir.File("s.stl"))) : ReadPly(ReadBytes(dir.File("s.ply")));
        ASSERT_TRUE(one.ok && big.ok) << ext;
        ASSERT_EQ(one.vertices.size(), big.vertices.size()) << ext;
        ASSERT_EQ(one.triangles, big.triangles) << ext;
        for (std::size_t i = 0; i < one.vertices.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                // Both are the double coordinate rounded to float once; 12.5
                // times a float is within a float step of the scaled one.
                const float want = one.vertices[i][static_cast<std::size_t>(k)] * 12.5f;
                EXPECT_NEAR(big.vertices[i][static_cast<std::size_t>(k)], want, std::fabs(want) * 2.4e-7f + 1e-12f)
                    << ext << " vertex " << i;
            }
        }
    }
    const std::string svg = ReadBytes(dir.File("s.svg"));
    EXPECT_NE(svg.find(" mm</text>"), std::string::npos);
    EXPECT_NE(ReadBytes(dir.File("1.svg")).find(" model units</text>"), std::string::npos);
}

// Without --scale, the scale the settings file keeps in its [Spyr] section:
// the same files and facts as --scale gives; --scale wins over it, and one
// that cannot be read is said, the coil then in model units.
TEST(SpyrCli, TheSettingsFilesScaleWithoutScaleOption) {
    const struct {
        const char* what;
        const char* spyrSection;  // after the [Setup] keys
        std::vector<std::string> args;
        const char* unit;
        const char* sameAs;  // the --scale whose STL is the same bytes; null: none
        const char* note;    // in the one stderr line; null: nothing on stderr
    } cases[] = {
        {"the file's scale", "[Spyr]\nScale=12.5\n", {}, "mm (12.5 mm per model unit)", "12.5", nullptr},
        {"any case, before [Setup]", "", {}, "mm (4 mm per model unit)", "4", nullptr},
        {"--scale first", "[Spyr]\nScale=12.5\n", {"--scale", "2"}, "mm (2 mm per model unit)", "2", nullptr},
        {"no [Spyr] section", "", {"--set", "CoilAR=4"}, "model units", nullptr, nullptr},
        {"a scale that cannot be read",
         "[Spyr]\nScale=ten\n",
         {},
         "model units",
         nullptr,
         "Scale=ten in [Spyr] cannot be read"},
        {"too large for floats",
         "[Spyr]\nScale=1e39\n",
         {},
         nullptr,
         nullptr,
         "[Spyr] Scale=1e+39 is too large for STL"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string text = "[Setup]\nShapeNum=3\nCoilAR=4\n" + std::string(c.spyrSection);
        if (std::string(c.what) == "any case, before [Setup]") text = "[spyr]\nscale=4\n" + text;
        std::vector<std::string> args = {dir.Write("s.ini", text), "--info", "-o", dir.File("c.stl")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunSpyr(args, dir.path());
        if (c.unit == nullptr) {
            EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find(c.note), std::string::npos) << c.what << ": " << r.err;
            EXPECT_EQ(ListDir(dir.path()).size(), 1u) << c.what << ": nothing written";
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "unit"), c.unit) << c.what;
        if (c.note == nullptr) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            EXPECT_EQ(r.err.find("spyr: note: "), 0u) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find(c.note), std::string::npos) << c.what << ": " << r.err;
        }
        // The same bytes as the scale given on the command line, or none.
        std::vector<std::string> plain = {"--set", "ShapeNum=3", "--set", "CoilAR=4", "-o", dir.File("p.stl")};
        if (c.sameAs != nullptr) plain.insert(plain.end(), {"--scale", c.sameAs});
        ASSERT_EQ(RunSpyr(plain, dir.path()).status, 0) << c.what;
        EXPECT_EQ(ReadBytes(dir.File("c.stl")), ReadBytes(dir.File("p.stl"))) << c.what;
    }
}

// A scale at either end of the doubles: where numbers fall below the
// smallest normal ones of their type, the warning says so; what is wrong
// with the shape is what is wrong with it at any scale, quoted at the scale
// where the check can measure there, in model units where it cannot, and a
// sound coil gets no slicer warning at any scale. The picture is drawn in
// its own units, the same at every scale.
TEST(SpyrCli, ExtremeScalesWarnWithTheTrueReason) {
    const std::vector<std::string> overlapping = {"--set", "TotalCoils=125", "--set", "CoilAR=6"};
    const struct {
        const char* what;
        const char* scale;
        std::vector<std::string> args;       // outputs (file names in the run's directory) and settings
        std::vector<const char*> scaleSaid;  // each in the scale's warning line; none: no such line
        const char* shapeSaid;               // in the shape's warning line; nullptr: no such line
    } cases[] = {
        {"doubles keep a coil of 1e-100", "1e-100", {"c.obj"}, {}, nullptr},  // and the SVG every row writes
        {"floats keep a coil of 1e-30", "1e-30", {"c.stl", "c.ply"}, {}, nullptr},
        {"doubles keep a coil of 1e100", "1e100", {"c.obj"}, {}, nullptr},
        {"floats lose a coil of 1e-40", "1e-40", {"c.stl"}, {"--scale 1e-40", "float", "lose precision"}, nullptr},
        {"the volume of a coil of 1e-105 underflows", "1e-105", {"c.obj"}, {"--scale 1e-105", "volume"}, nullptr},
        {"everything of a coil of 1e-308",
         "1e-308",
         {"c.obj", "c.stl"},
         {"float", "doubles", "volume", "reads 0"},
         nullptr},
        {"overlapping turns at 10", "10", {"c.obj"}, {}, "pitch 1.46875 mm, wire diameter 1.5625 mm"},
        {"overlapping turns at 1e-100", "1e-100", {"c.obj"}, {}, "pitch 0.146875, wire diameter 0.15625"},
        {"overlapping turns at 1e80", "1e80", {"c.obj"}, {}, "pitch 0.146875, wire diameter 0.15625"},
        {"overlapping turns at 1e-308", "1e-308", {"c.obj"}, {"volume", "reads 0"}, "(measured in model units)"},
    };
    TempDir reference;
    ASSERT_EQ(RunSpyr({"-o", reference.File("c.svg")}, reference.path()).status, 0);
    const std::string picture = ReadBytes(reference.File("c.svg"));
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--scale", c.scale, "--info", "-o", dir.File("c.svg")};
        for (const std::string& a : c.args) {
            if (a.compare(0, 2, "c.") == 0) args.insert(args.end(), {"-o", dir.File(a)});
        }
        if (c.shapeSaid != nullptr) args.insert(args.end(), overlapping.begin(), overlapping.end());
        const RunResult r = RunSpyr(args, dir.path());
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "closed"), "yes") << c.what;
        std::vector<std::string> lines;
        std::istringstream in(r.err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        const std::size_t expected = (c.scaleSaid.empty() ? 0 : 1) + (c.shapeSaid == nullptr ? 0 : 1);
        ASSERT_EQ(lines.size(), expected) << c.what << ": " << r.err;
        if (!c.scaleSaid.empty()) {
            EXPECT_EQ(lines[0].compare(0, 26, "spyr: warning: at --scale "), 0) << c.what << ": " << r.err;
            for (const char* word : c.scaleSaid) EXPECT_NE(lines[0].find(word), std::string::npos) << c.what;
        }
        if (c.shapeSaid != nullptr) {
            const std::string& shape = lines.back();
            EXPECT_NE(shape.find("consecutive turns pass through each other"), std::string::npos)
                << c.what << ": " << shape;
            EXPECT_NE(shape.find(c.shapeSaid), std::string::npos) << c.what << ": " << shape;
            continue;
        }
        // All but the caption, which gives the size.
        const std::string svg = ReadBytes(dir.File("c.svg"));
        EXPECT_TRUE(svg.substr(0, svg.find("<text")) == picture.substr(0, picture.find("<text"))) << c.what;
    }
}

// Temporary and backup names are cut to fit the file system's limit on
// names: every name it allows can be written and overwritten.
TEST(SpyrCli, OutputNamesUpToTheFileSystemLimit) {
    std::string twoByte;  // cut at a character boundary, never inside one
    for (int i = 0; i < 125; ++i) twoByte += "\xC3\xA9";
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"240 bytes", std::string(236, 'a') + ".obj"},          {"244 bytes", std::string(240, 'a') + ".obj"},
        {"247 bytes", std::string(243, 'a') + ".obj"},          {"248 bytes", std::string(244, 'a') + ".obj"},
        {"251 bytes", std::string(247, 'a') + ".obj"},          {"255 bytes", std::string(251, 'a') + ".obj"},
        {"254 bytes of two-byte characters", twoByte + ".obj"}, {"255 bytes, odd", "a" + twoByte + ".obj"},
    };
    for (const auto& c : cases) {
        ASSERT_LE(c.name.size(), static_cast<std::size_t>(NAME_MAX)) << c.what;
        TempDir dir;
        const std::string target = dir.File(c.name);
        for (const char* coilAR : {"CoilAR=1", "CoilAR=2"}) {  // a first write, then an overwrite
            const RunResult r = RunSpyr({"--set", coilAR, "-o", target, "--info"}, dir.path());
            EXPECT_EQ(r.status, 0) << c.what << ", " << coilAR << ": " << r.err;
            const std::string obj = ReadBytes(target);
            EXPECT_EQ(obj.substr(0, obj.find('\n')), "# spyr coil: " + InfoField(r.out, "vertices") + " vertices")
                << c.what << ", " << coilAR;
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{c.name}) << c.what << ": nothing else";
        }
    }
    // One byte more than the file system allows is its refusal, not ours.
    TempDir dir;
    const RunResult r = RunSpyr({"-o", dir.File(std::string(NAME_MAX - 3, 'a') + ".obj")}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(dir.path()).size(), 0u);
}

// The plug-in takes UTF-16 paths, so the --set copy goes where its path is
// UTF-8, and the note says why; the user's settings path is not blamed.
TEST(SpyrCli, TmpdirThatIsNotUtf8) {
    TempDir dir;
    const std::string settings = dir.Write("good.ini", "[Setup]\nCoilAR=5\n");
    const std::string tmp = dir.File("\xFF");
    ASSERT_EQ(::mkdir(tmp.c_str(), 0755), 0);
    const RunResult r = RunSpyr({settings, "--set", "Zzz=1", "--set", "ShapeNum=2", "--info"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(InfoField(r.out, "grid"), "9 x 129 (profile points x rows)");
    EXPECT_EQ(InfoField(r.out, "vertices"), "1018");  // a square: 8 points a ring, 127 rings, 2 cap centres
    EXPECT_EQ(r.err.compare(0, 12, "spyr: note: "), 0) << r.err;
    EXPECT_NE(r.err.find("TMPDIR is not UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("good.ini"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(tmp).size(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// stderr without AddressSanitizer's own notes, which are not spyr's.
std::string SpyrsLines(const std::string& err) {
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 2, "==") != 0 || line.find("AddressSanitizer") == std::string::npos) out += line + "\n";
    }
    return out;
}

// A settings file that no memory holds is unreadable: exit 1, one line,
// nothing written, with and without --set. The file is sparse.
TEST(SpyrCli, SettingsFileTooLargeForMemory) {
    std::string overcommit = ReadBytes("/proc/sys/vm/overcommit_memory");
    if (overcommit.compare(0, 1, "1") == 0) {
        GTEST_SKIP() << "vm.overcommit_memory is 1: the kernel grants any allocation, and reading 15 TiB would "
                        "exhaust the machine instead";
    }
    TempDir dir, tmp;
    const std::string huge = dir.File("huge.ini");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool sized = ::ftruncate(fd, off_t(15) << 40) == 0;
        ::close(fd);
        if (!sized) GTEST_SKIP() << "this file system holds no sparse file of 15 TiB";
    }
    Launch launch;
    if (kAddressSanitizer) {
        // Its allocator stops the process on a failed allocation unless told
        // to answer it, as the C library does.
        const char* asan = std::getenv("ASAN_OPTIONS");
        launch.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                             ":allocator_may_return_null=1");
    }
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"plain", {huge, "--info", "-o", dir.File("c.stl")}},
        {"with --set", {huge, "--set", "CoilAR=2", "-o", dir.File("c.obj"), "-o", dir.File("c.svg")}},
    };
    for (const auto& c : cases) {
        const RunResult r = RunSpyr(c.args, tmp.path(), launch);
        EXPECT_EQ(r.status, 1) << c.what << ": signal " << r.signal << ": " << r.err;
        const std::string err = SpyrsLines(r.err);
        EXPECT_NE(err.find("too large for memory"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line: " << r.err;
        EXPECT_EQ(ListDir(dir.path()).size(), 1u) << c.what << ": nothing written";
        EXPECT_EQ(ListDir(tmp.path()).size(), 0u) << c.what << ": no settings copy left";
    }
}

// Memory that runs out anywhere else: exit 1 and one line, nothing written,
// never an abort. Limits on the data memory, stepped through upwards, make
// it run out at one point after another. The stack is not limited, so no
// limit can fault it. The lowest limits are below what any program needs:
// the dynamic loader refuses to start it, or the C++ runtime could not set
// aside the memory to throw with and can only end the process; those may
// come only before the first limit at which spyr reports. The loader's
// words differ from machine to machine ("error while loading shared
// libraries", "cannot allocate TLS data structures for initial thread" on a
// 32-bit kernel); its status does not: 127, which spyr never exits with.
TEST(SpyrCli, MemoryRunningOutAnywhere) {
    if (!std::string(SPYR_EMULATOR).empty()) {
        GTEST_SKIP() << "under the emulator a limit on memory binds the emulator's own, not only spyr's";
    }
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps far more memory than the limits here";
    TempDir dir, tmp;
    const std::string settings = dir.Write("s.ini", "[Setup]\nCoilAR=4\n");
    const std::vector<std::string> args = {settings, "--set",           "ShapeNum=3", "--info",
                                           "-o",     dir.File("c.obj"), "-o",         dir.File("c.stl")};
    int outOfMemory = 0, succeeded = 0;
    for (rlim_t limit = 64 << 10; limit <= 5 << 20; limit += 64 << 10) {
        Launch launch;
        launch.dataLimit = limit;
        const RunResult r = RunSpyr(args, tmp.path(), launch);
        const std::string at = "limit " + std::to_string(limit >> 10) + " KiB";
        EXPECT_EQ(ListDir(tmp.path()).size(), 0u) << at << ": no settings copy left";
        const bool loaderRefused = r.status == 127 && r.err.rfind("spyr:", 0) != 0;
        // On a 32-bit kernel the loader may also fault while it sets up the
        // first thread, before spyr runs: silent, and only below every
        // limit at which spyr itself reports.
        const bool loaderFaulted = r.signal == SIGSEGV && r.err.empty() && r.out.empty();
        if (loaderRefused || loaderFaulted ||
            (r.signal == SIGABRT && r.err == "terminate called without an active exception\n")) {
            EXPECT_EQ(outOfMemory + succeeded, 0) << at << ": " << r.err;
            continue;
        }
        ASSERT_EQ(r.signal, 0) << at << ": " << r.err;
        if (r.status == 0) {
            ++succeeded;
            EXPECT_EQ(ListDir(dir.path()).size(), 3u) << at;
            ::unlink(dir.File("c.obj").c_str());
            ::unlink(dir.File("c.stl").c_str());
            continue;
        }
        EXPECT_EQ(r.status, 1) << at << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << at << ": one line: " << r.err;
        EXPECT_EQ(ListDir(dir.path()).size(), 1u) << at << ": nothing written";
        if (r.err == "spyr: out of memory\n") ++outOfMemory;
    }
    std::printf("  %d runs ran out of memory, %d succeeded\n", outOfMemory, succeeded);
    EXPECT_GT(outOfMemory, 0) << "no limit made memory run out inside spyr: the test proves nothing";
    EXPECT_GT(succeeded, 0) << "no limit was high enough";
}

// Every moment of a run with many outputs, in the order the file system
// sees them: creations, renames and removals in the output directory and in
// TMPDIR.
class FileEvents {
public:
    FileEvents(const std::string& outputs, const std::string& tmp) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, outputs.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE) >= 0 &&
              ::inotify_add_watch(fd_, tmp.c_str(), IN_CREATE | IN_DELETE) >= 0;
    }
    ~FileEvents() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;
    bool ok() const { return ok_; }

    // Events that have arrived, waiting up to `ms` for the first.
    long Take(int ms) {
        struct pollfd p = {fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return 0;
        long n = 0;
        alignas(struct inotify_event) char buf[65536];
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
                if (e->mask & IN_Q_OVERFLOW) overflowed_ = true;
                ++n;
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            }
        }
        return n;
    }
    bool overflowed() const { return overflowed_; }

private:
    int fd_;
    bool ok_ = false;
    bool overflowed_ = false;
};

// Every signal whose default would end spyr (SIGKILL apart), at any moment
// of a run, keeps the outputs all or nothing: during staging every
// temporary file goes, the settings copy included, the targets stay as
// they were and spyr dies of the signal; once the commit has begun it is
// finished, and the status is 0, since every target is new. The moments
// are counted in file events, not in time, so the test holds on a machine
// of any speed, the 32-bit emulator included.
TEST(SpyrCli, InterruptsKeepOutputsAllOrNothing) {
    std::vector<int> signals = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGPIPE,      SIGALRM,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,  SIGPWR,   SIGSTKFLT,    SIGSEGV,
                                SIGBUS,  SIGILL,    SIGFPE,  SIGTRAP, SIGABRT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
    if (kAddressSanitizer) {
        // Its own handlers take these and report them as faults; spyr
        // leaves a signal another has taken as it is.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signals.erase(std::find(signals.begin(), signals.end(), sig));
    }
    constexpr int kOutputs = 300;
    const int kMoments = 2 * static_cast<int>(signals.size());
    TempDir dir, tmp, capture;
    // A tube of no width makes small files, so a run is quick; the files
    // are what counts here, not the shape (hence the warning spyr gives).
    std::vector<std::string> args = {"--set", "WidthTop=0", "--set", "WidthBtm=0"};
    std::vector<std::string> names;
    for (int i = 1; i <= kOutputs; ++i) {
        names.push_back("f" + std::to_string(i) + ".obj");
        args.insert(args.end(), {"-o", dir.File(names.back())});
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) dir.Write(n, "old\n");
    FileEvents events(dir.path(), tmp.path());
    ASSERT_TRUE(events.ok()) << "inotify: " << std::strerror(errno);
    const std::string outPath = capture.File("stdout"), errPath = capture.File("stderr");

    // Runs spyr, signals it after `after` events (never for -1), and returns
    // how it ended and how many events there were.
    auto run = [&](long after, int sig, long& seen) {
        events.Take(0);
        const pid_t child = StartSpyr(args, tmp.path(), outPath, errPath);
        seen = 0;
        bool sent = false;
        int status = 0;
        for (;;) {
            seen += events.Take(5);
            if (!sent && after >= 0 && seen >= after) {
                ::kill(child, sig);
                sent = true;
            }
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) break;
        }
        seen += events.Take(0);
        return status;
    };
    // Every target new or every target old, and nothing else anywhere.
    auto outcome = [&](const std::string& what) {
        EXPECT_EQ(ListDir(tmp.path()).size(), 0u) << what << ": the settings copy is left";
        std::vector<std::string> present = ListDir(dir.path());
        std::sort(present.begin(), present.end());
        EXPECT_EQ(present, names) << what << ": stray or missing files";
        int old = 0, fresh = 0;
        for (const std::string& n : names) {
            const std::string bytes = ReadBytes(dir.File(n));
            if (bytes == "old\n")
                ++old;
            else if (bytes.compare(0, 13, "# spyr coil: ") == 0 && bytes.back() == '\n')
                ++fresh;
        }
        EXPECT_TRUE(old == kOutputs || fresh == kOutputs) << what << ": " << old << " old, " << fresh << " new";
        if (fresh > 0) {
            for (const std::string& n : names) dir.Write(n, "old\n");
        }
        return old == kOutputs ? "old" : "new";
    };

    long total = 0;
    const int plain = run(-1, 0, total);
    ASSERT_TRUE(WIFEXITED(plain) && WEXITSTATUS(plain) == 0) << ReadBytes(errPath);
    EXPECT_STREQ(outcome("without a signal"), "new");
    ASSERT_FALSE(events.overflowed());
    ASSERT_GT(total, kOutputs);

    // Half the moments among the first events, the settings copy and the
    // temporary files being made; half among the others, the commit's and
    // the clean-up's.
    const long staging = kOutputs + 1;
    int endedOld = 0, endedNew = 0;
    for (int m = 0; m < kMoments; ++m) {
        const int sig = signals[static_cast<std::size_t>(m / 2)];  // once among the first events, once among the others
        const long k = m / 2, half = kMoments / 2;
        const long after =
            m % 2 == 0 ? 1 + k * (staging - 1) / (half - 1) : staging + 1 + k * (total - staging - 1) / (half - 1);
        long seen = 0;
        const int status = run(after, sig, seen);
        const std::string what = std::string(strsignal(sig)) + " after " + std::to_string(after) + " of " +
                                 std::to_string(total) + " events";
        const std::string ended = outcome(what);
        (ended == "old" ? endedOld : endedNew)++;
        // The status says what happened: death by the signal when nothing
        // was replaced, 0 when everything was.
        if (ended == "old") {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << what << ": status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": status " << status;
        }
        EXPECT_FALSE(events.overflowed()) << what;
    }
    std::printf("  %ld events a run; signalled at %d moments: %d left every target old, %d made every one new\n", total,
                kMoments, endedOld, endedNew);
}

// A file-size limit (ulimit -f) is a write error with its message, exit 2:
// the target stays as it was, and nothing of spyr's is left, beside the
// target or in TMPDIR.
TEST(SpyrCli, AFileSizeLimitIsAnError) {
    const struct {
        const char* what;
        std::size_t settingsBytes;  // a settings file padded to this size; 0: none
        const char* said;
    } cases[] = {
        {"an output larger than the limit", 0, "cannot write "},
        {"a settings copy larger than the limit", 2 << 20, "private copy of the settings"},
    };
    for (const auto& c : cases) {
        TempDir dir, tmp;
        const std::string target = dir.Write("r.stl", "old\n");
        std::vector<std::string> args = {"-o", target};
        if (c.settingsBytes != 0) {
            std::string text = "[Setup]\nCoilAR=1\n";
            text.resize(c.settingsBytes, ';');
            args.push_back(dir.Write("big.ini", text));
        }
        Launch launch;
        launch.fileSizeLimit = c.settingsBytes != 0 ? c.settingsBytes / 2 : 50 << 10;
        const RunResult r = RunSpyr(args, tmp.path(), launch);
        EXPECT_EQ(r.status, 2) << c.what << ": signal " << r.signal << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ReadBytes(target), "old\n") << c.what;
        EXPECT_EQ(ListDir(dir.path()).size(), c.settingsBytes != 0 ? 2u : 1u) << c.what << ": nothing left beside";
        EXPECT_EQ(ListDir(tmp.path()).size(), 0u) << c.what << ": nothing left in TMPDIR";
    }
}

TEST(SpyrCli, HelpAndVersion) {
    TempDir dir;
    const RunResult help = RunSpyr({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: spyr"), std::string::npos);
    const RunResult version = RunSpyr({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.compare(0, 5, "spyr "), 0);
}

}  // namespace
}  // namespace spyr_test
