// spyr with plug-ins that misbehave: a settings file rewritten while spyr
// works cannot make the plug-in and the spring's facts disagree, since the
// file is read once; a record outside the contract is refused, naming the
// plug-in, before any of it is used.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

std::size_t Entries(const std::string& dir) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(d);
    }
    return n;
}

TEST(PluginContract, TheSettingsFileIsReadOnce) {
    const std::string original = "[Setup]\nTotalCoils=40\nWidthTop=20\n";
    const std::string rewritten = "[Setup]\nTotalCoils=20\nWidthTop=60\nCoilAR=1\n";
    const struct {
        const char* what;
        std::vector<std::string> extra;
    } cases[] = {{"plain", {}}, {"with --set", {"--set", "ShapeNum=0"}}};
    for (const auto& c : cases) {
        TempDir dir, tmp;
        const std::string file = dir.Write("s.ini", original);
        Launch launch;
        launch.env = {"SPYR_TEST_REWRITE=" + file, "SPYR_TEST_REWRITE_TEXT=" + rewritten};
        std::vector<std::string> args = {file, "--info", "--plugin", SPYR_MISBEHAVING_PLUGIN};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = RunSpyr(args, tmp.path(), launch);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(ReadBytes(file), rewritten) << c.what << ": the file was rewritten during the run";
        // What the plug-in made and what spyr says of it are of one reading.
        EXPECT_EQ(InfoField(r.out, "grid"), "33 x 33 (profile points x rows)") << c.what;
        EXPECT_EQ(InfoField(r.out, "turns"), "4") << c.what;
        EXPECT_EQ(InfoField(r.out, "wire diameter"), "0.15625 top, 0.15625 bottom") << c.what;
        EXPECT_EQ(InfoField(r.out, "vertices"), "994") << c.what;
        EXPECT_EQ(Entries(tmp.path()), 0u) << c.what << ": the private copy is gone";
    }
}

TEST(PluginContract, ARecordOutsideTheContractIsRefused) {
    const struct {
        const char* spoil;
        const char* breach;
    } cases[] = {
        {"counts", "ProfileCount is 600, outside 1 to 257"},
        {"kind", "SurfaceKind is 7, neither 0 nor 3"},
        {"nan", "Grid[3][4] is not a finite point"},
    };
    for (const auto& c : cases) {
        TempDir dir, tmp;
        Launch launch;
        launch.env = {std::string("SPYR_TEST_SPOIL=") + c.spoil};
        const RunResult r =
            RunSpyr({"--plugin", SPYR_MISBEHAVING_PLUGIN, "-o", dir.File("c.stl"), "--info"}, tmp.path(), launch);
        EXPECT_EQ(r.status, 1) << c.spoil << ": signal " << r.signal << ": " << r.err;
        EXPECT_EQ(r.err,
                  std::string("spyr: plug-in ") + SPYR_MISBEHAVING_PLUGIN + " broke its contract: " + c.breach + "\n");
        EXPECT_EQ(r.out, "") << c.spoil;
        EXPECT_EQ(Entries(dir.path()), 0u) << c.spoil << ": nothing written";
    }
}

}  // namespace
}  // namespace spyr_test
