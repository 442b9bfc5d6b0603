// STL, PLY and 3MF hold floats. Where rounding the double mesh to floats loses
// faces, its closure or its volume, spyr says so, and Debian's admesh, which
// reads the STL by its bytes, finds the same; the volume is held against
// the file's own, summed from its faces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MeshFiles.h"
#include "RequireTool.h"
#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

// admesh, found on PATH. Missing, the comparison cannot run: under CI that
// is a failure, elsewhere the test says so and skips.
std::string FindAdmesh() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/admesh";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The first number after "name ... :" in admesh's report (for two columns,
// the original one); -1 when the report lacks it.
long AdmeshCount(const std::string& report, const std::string& name) {
    const std::size_t at = report.find(name);
    if (at == std::string::npos) return -1;
    const std::size_t colon = report.find(':', at);
    return colon == std::string::npos ? -1 : std::strtol(report.c_str() + colon + 1, nullptr, 10);
}

// The number in front of `one` or `many` ("1 face collapses", "6 faces
// collapse"), 0 when the warning says neither.
long CountOf(const std::string& warning, const std::string& one, const std::string& many) {
    for (const std::string& words : {" " + one, " " + many}) {
        const std::size_t at = warning.find(words);
        if (at == std::string::npos || at == 0) continue;
        const std::size_t start = warning.rfind(' ', at - 1);
        return std::strtol(warning.c_str() + (start == std::string::npos ? 0 : start + 1), nullptr, 10);
    }
    return 0;
}

// Facets whose stored normal (the double mesh's) points against the one
// their float corners give; degenerate ones (two corners with the same
// bytes) left out.
long TurnedOver(const std::string& stl) {
    long n = 0;
    const std::uint32_t count = U32(stl, 80);
    for (std::uint32_t t = 0; t < count; ++t) {
        const std::size_t at = 84 + std::size_t{50} * t;
        auto same = [&](int i, int j) { return stl.compare(at + 12 + 12 * i, 12, stl, at + 12 + 12 * j, 12) == 0; };
        if (same(0, 1) || same(1, 2) || same(0, 2)) continue;
        double p[4][3];
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 3; ++c) p[k][c] = F32(stl, at + 12 * k + 4 * c);
        }
        const double u[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
        const double v[3] = {p[3][0] - p[1][0], p[3][1] - p[1][1], p[3][2] - p[1][2]};
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        n += p[0][0] * cross[0] + p[0][1] * cross[1] + p[0][2] * cross[2] < 0;
    }
    return n;
}

TEST(FloatOutput, WarningsAgreeWithAdmeshAndTheFile) {
    const std::string admesh = FindAdmesh();
    SPYR_REQUIRE_TOOL(admesh, "admesh");
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool lost;  // spyr warns that the floats lose the mesh
    } rows[] = {
        {"defaults", {}, false},
        {"defaults in mm", {"--scale", "10"}, false},
        {"a million times finer", {"--scale", "1e-6"}, false},
        // The volume is lost from a ten-thousandth on: 1500 times out the
        // floats move it by 0.6 of that, 3000 times out by twice it.
        {"1500 times the distance", {"--set", "Clockwize=1500"}, false},
        {"3000 times the distance", {"--set", "Clockwize=3000"}, true},
        // Coordinates of 27 000 hold steps of 1/512: the volume moves by 0.16%.
        {"30000 times the distance", {"--set", "Clockwize=30000"}, true},
        // Steps of 1/32 against a cap ring 0.078 wide: mirror points of the
        // ring become one, and two of its fan faces lie on each other, face
        // to face.
        {"300000 times, turned the other way", {"--set", "Clockwize=-300000"}, true},
        {"a million times the distance", {"--set", "Clockwize=1000000"}, true},
        {"2147483647 times the distance", {"--set", "Clockwize=2147483647"}, true},
        {"a triangle 5 million times out", {"--set", "ShapeNum=1", "--set", "Clockwize=5000000"}, true},
        // One face alone turns over.
        {"a thin triangle 120000 times out",
         {"--set", "ShapeNum=1", "--set", "WidthTop=13", "--set", "Clockwize=120000"},
         true},
        {"an open cylinder a million times out", {"--set", "isCylinder=1", "--set", "Clockwize=1000000"}, true},
        // Below the smallest normal float, 1.4e-45 apart.
        {"subnormal floats", {"--scale", "1e-44"}, true},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const std::string stl = dir.File("c.stl"), ply = dir.File("c.ply");
        std::vector<std::string> args = {"--info", "-o", stl, "-o", ply};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const RunResult r = RunSpyr(args, dir.path());
        ASSERT_EQ(r.status, 0) << row.what << ": " << r.err;
        std::string warning;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("STL, PLY and 3MF hold floats") != std::string::npos) warning = line;
        }
        EXPECT_EQ(!warning.empty(), row.lost) << row.what << ": " << r.err;

        const RunResult a = RunProgram({admesh, stl}, dir.path());
        ASSERT_EQ(a.status, 0) << row.what << ": " << a.err;
        const long degenerate = AdmeshCount(a.out, "Degenerate facets");
        const long broken = degenerate + AdmeshCount(a.out, "Backwards edges") +
                            AdmeshCount(a.out, "Total disconnected facets") + AdmeshCount(a.out, "Edges fixed") +
                            AdmeshCount(a.out, "Facets added");
        ASSERT_GE(degenerate, 0) << row.what << ": " << a.out;
        EXPECT_EQ(CountOf(warning, "face collapses", "faces collapse"), degenerate)
            << row.what << ": " << warning << "\n"
            << a.out;
        const bool closedThere = InfoField(r.out, "closed") == "yes";
        const bool closedHere = warning.find("collapse") == std::string::npos &&
                                warning.find("no longer closed") == std::string::npos &&
                                warning.find("edges change") == std::string::npos;
        // admesh joins an edge's faces in pairs, so an edge four faces share
        // escapes it; whatever it finds broken, spyr has said.
        if (broken > 0) {
            EXPECT_FALSE(closedHere) << row.what << ": " << warning << "\n" << a.out;
        }
        EXPECT_EQ(TurnedOver(ReadBytes(stl)), CountOf(warning, "face turns over", "faces turn over"))
            << row.what << ": " << warning;

        const TriangleSoup file = ReadStl(ReadBytes(stl));
        ASSERT_TRUE(file.ok) << row.what;
        if (closedThere) {
            EXPECT_EQ(IsClosedManifold(file), closedHere) << row.what << ": " << warning;
        }
        const double volume = closedThere ? std::stod(InfoField(r.out, "volume")) : NAN;
        const std::size_t becomes = warning.find("the volume becomes ");
        if (becomes != std::string::npos) {
            double now = 0, before = 0;
            ASSERT_EQ(std::sscanf(warning.c_str() + becomes, "the volume becomes %lf instead of %lf", &now, &before), 2)
                << row.what << ": " << warning;
            EXPECT_NEAR(now, Volume(file), 1e-5 * std::fabs(now)) << row.what;
            EXPECT_NEAR(before, volume, 1e-5 * std::fabs(before)) << row.what;
        } else if (closedThere) {
            EXPECT_NEAR(Volume(file), volume, 1e-4 * std::fabs(volume)) << row.what << ": the file's own volume";
        }
        // The PLY holds the same floats, on the same faces.
        const TriangleSoup plyFile = ReadPly(ReadBytes(ply));
        ASSERT_TRUE(plyFile.ok) << row.what;
        EXPECT_EQ(Volume(plyFile), Volume(file)) << row.what;
    }
}

// admesh turns a surface over when it encloses a negative volume; an open
// cylinder it closes first. Every coil faces outward as admesh sees it, the
// open ones as their capped twins, also where the tube reaches across the
// axis and the faces there turn inside out.
TEST(FloatOutput, AdmeshTurnsNoCoilOver) {
    const std::string admesh = FindAdmesh();
    SPYR_REQUIRE_TOOL(admesh, "admesh");
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"Clockwize=-1"},
        {"TotalCoils=-25"},
        {"DemtTop=0", "DemtBtm=0"},
        {"DemtTop=0", "DemtBtm=0", "TotalCoils=5"},
        {"WidthTop=400", "ZPosTop=0"},
    };
    for (const auto& sets : rows) {
        for (const char* open : {"isCylinder=0", "isCylinder=1"}) {
            TempDir dir;
            std::vector<std::string> all = sets;
            all.emplace_back(open);
            const RunResult r = RunSpyr(WithSets({"-o", dir.File("c.stl")}, all), dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            const RunResult a = RunProgram({admesh, dir.File("c.stl")}, dir.path());
            ASSERT_EQ(a.status, 0) << a.err;
            std::string what = open;
            for (const std::string& s : sets) what += " " + s;
            EXPECT_EQ(a.out.find("volume is negative"), std::string::npos) << what << ":\n" << a.out;
        }
    }
}

}  // namespace
}  // namespace spyr_test
