// spyr run as a user runs it: a separate process, files read back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <locale.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "MeshFiles.h"
#include "RunSpyr.h"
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
        {"turned the other way", {"Clockwize=-1"}, true, 994, 1984},
        // Square gathered on its corners: 4 distinct points a ring, 4 quads a row.
        {"crystallized square", {"ShapeNum=2", "ShapeCrystallized=1"}, true, 31 * 4 + 2, 30 * 8 + 2 * 4},
        // Rows 1 to 255 are rings of 4 distinct points.
        {"octagon, long", {"ShapeNum=6", "CoilAR=6"}, true, 255 * 4 + 2, 254 * 8 + 2 * 4},
    };
    for (const FormatCase& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--info", "-o", dir.File("c.obj"), "-o", dir.File("c.stl"),
                                         "-o", dir.File("c.ply"), "-o", dir.File("c.svg")};
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        const RunResult r = RunSpyr(args, dir.path());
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
        if (c.closed) {
            EXPECT_GT(Volume(stl), 0) << c.what << ": faces must point outward";
        }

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
        std::vector<std::string> args = {"--info", "-o", dir.File("v.stl"), "--set", "TotalCoils=15",
                                         "--set", "WidthTop=40", "--set", "WidthBtm=40", "--set", "DemtTop=180",
                                         "--set", "DemtBtm=180"};
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        const RunResult r = RunSpyr(args, dir.path());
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
    for (const std::string& path : {dir.File("absent.ini"), dir.File("sub")}) {
        const RunResult r = RunSpyr({path, "--info"}, dir.path());
        EXPECT_EQ(r.status, 0) << path << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "grid"), "33 x 33 (profile points x rows)") << path;
        EXPECT_EQ(InfoField(r.out, "vertices"), "994") << path;
        EXPECT_NE(r.err.find("built-in defaults"), std::string::npos) << path << ": " << r.err;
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
    const std::string out = dir.File("out.stl");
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
        {"--scale zero", {"--scale", "0", "-o", out}, 2, "--scale needs a positive number"},
        {"--scale negative", {"--scale", "-2", "-o", out}, 2, "--scale needs a positive number"},
        {"--scale not a number", {"--scale", "ten", "-o", out}, 2, "--scale needs a positive number"},
        {"--scale beyond a double", {"--scale", "1e400", "-o", out}, 2, "--scale needs a positive number"},
        {"unknown option", {"--frobnicate", "-o", out}, 2, "unknown option"},
        {"settings path not UTF-8", {dir.File("\xFF.ini"), "-o", out}, 2, "not UTF-8"},
        {"FIFO as settings", {fifo, "-o", out}, 1, "cannot read settings file"},
        {"FIFO as settings, with --set", {fifo, "--set", "CoilAR=1", "-o", out}, 1, "cannot read settings file"},
        {"device as settings, with --set", {"/dev/zero", "--set", "CoilAR=1", "-o", out}, 1,
         "cannot read settings file"},
        {"socket as settings, with --set", {socketPath, "--set", "CoilAR=1", "-o", out}, 1, "not a regular file"},
        {"write-locked settings", {locked, "-o", out}, 1, "write-locked by another process"},
        {"write-locked settings, with --set", {locked, "--set", "CoilAR=2", "-o", out}, 1,
         "write-locked by another process"},
        {"missing plug-in", {"--plugin", dir.File("libNone.so"), "-o", out}, 1, "cannot load plug-in"},
        {"not a plug-in", {"--plugin", SPYR_NOT_A_PLUGIN, "-o", out}, 1, "no entry point PluginRgstHQ2"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunSpyr(c.args, dir.path());  // a blocking read of the FIFO would hang here
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line: " << r.err;
        EXPECT_EQ(::access(out.c_str(), F_OK), -1) << c.what << ": nothing written";
        EXPECT_EQ(ListDir(dir.path()).size(), 1u) << c.what << ": only the FIFO is left";
    }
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
         0.46875, 0.0625, 1.328125, 0.3125, 1.9921875, 5, 0.3453125},
        // The mirror image: the same spring.
        {"Clockwize -1", {"--set", "Clockwize=-1"}, 0.15625, 0.15625, 1.828125, 1.828125, 1.9921875, 4,
         0.458984375},
        // Angles and the centre's distance doubled: 8 turns round a centre
        // line of diameter 2 x 234/128; pitch 235/128 / 8.
        {"Clockwize 2", {"--set", "Clockwize=2"}, 0.15625, 0.15625, 3.65625, 3.65625, 1.9921875, 8, 0.2294921875},
        // 8 rows a turn, 28 body steps (33 rows less 4 cap rows, less 1):
        // 3.5 turns; pitch 235/128 / 3.5 = 235/448.
        {"arranged", {"--set", "ShapeArranged=1", "--set", "TotalCoils=80"}, 0.15625, 0.15625, 1.828125, 1.828125,
         1.9921875, 3.5, 235.0 / 448},
        // No caps, still the clamped heights.
        {"cylinder", {"--set", "isCylinder=1"}, 0.15625, 0.15625, 1.828125, 1.828125, 1.9921875, 4, 0.458984375},
        // Width 300: the diameter clamp 254 - 300 = -46 puts the centre line
        // 46/256 beyond the axis, a diameter of 46/128; the height clamp (150,
        // then 255 - 150 = 105) puts both ends at z = 23/128: pitch 0, free
        // height one wire.
        {"tube wider than 254", {"--set", "WidthTop=300", "--set", "WidthBtm=300"}, 2.34375, 2.34375, 0.359375,
         0.359375, 2.34375, 4, 0},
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
        double turns;
    } cases[] = {
        {"de_DE.UTF-8", "45,5", 4.55f}, {"de_DE.UTF-8", "45.5", 4},
        {"C", "45.5", 4.55f},           {"C", "45,5", 4},
    };
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        TempDir dir;
        const std::string file = dir.Write("s.ini", std::string("[Setup]\nTotalCoils=") + c.value + "\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{file, "--info"}, {"--set", std::string("TotalCoils=") + c.value, "--info"}}) {
            const RunResult r = RunSpyr(args, dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NEAR(std::stod(InfoField(r.out, "turns")), c.turns, 1e-9) << c.locale << " " << args[0];
        }
    }
    if (saved != nullptr) ::setenv("LC_ALL", before.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

// --scale S: every exported coordinate times S, sizes in millimetres.
TEST(SpyrCli, ScaleMultipliesEveryExportedCoordinate) {
    TempDir dir;
    const std::vector<std::string> sets = {"--set", "ShapeNum=3", "--set", "CoilAR=4"};
    std::vector<std::string> plain = {"--info", "-o", dir.File("1.stl"), "-o", dir.File("1.ply"), "-o",
                                      dir.File("1.obj"), "-o", dir.File("1.svg")};
    std::vector<std::string> scaled = {"--info", "--scale", "12.5", "-o", dir.File("s.stl"), "-o",
                                       dir.File("s.ply"), "-o", dir.File("s.obj"), "-o", dir.File("s.svg")};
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
        const TriangleSoup one = e == "stl" ? ReadStl(ReadBytes(dir.File("1.stl"))) : ReadPly(ReadBytes(dir.File("1.ply")));
        const TriangleSoup big = e == "stl" ? ReadStl(ReadBytes(dir.File("s.stl"))) : ReadPly(ReadBytes(dir.File("s.ply")));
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
