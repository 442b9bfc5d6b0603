// What spyr tells its user, and where: why the plug-in's coil took its
// defaults, messages that stay one line of UTF-8 whatever they quote,
// standard output that could not be written, the numbers --info prints,
// and the arguments as a user writes them.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Valid UTF-8 with no control character but the line ends.
bool IsPlainUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        if (n == 1 && c < 0x20 && c != '\n') return false;
        i += n;
    }
    return true;
}

bool HasLocale(const char* name) {
    const locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    ::freelocale(l);
    return true;
}

// The plug-in's coil is what its rules make of the file, but spyr says on
// stderr what it read and why a key, or every key, took its default; the
// status stays 0. One line each.
TEST(WhatSpyrSays, WhyTheSettingsTookTheirDefaults) {
    const struct {
        const char* what;
        const char* file;  // the settings file's bytes; null: none
        std::vector<std::string> sets;
        const char* grid;
        std::vector<const char*> said;  // one line each, in this order
    } cases[] = {
        {"one Latin-1 byte in a comment",
         "[Setup]\nCoilAR=6\n; caf\xE9\n",
         {},
         "33 x 33",
         {"not valid UTF-8 text, so the plug-in reads it as empty"}},
        {"a comment after a value", "[Setup]\nCoilAR = 6 ; note\n", {}, "33 x 33", {"CoilAR=6 ; note cannot be read"}},
        {"no section opened", "[Setup] ; main\nCoilAR=6\n", {}, "33 x 33", {"no [Setup] section"}},
        {"a key that does not exist",
         "[Setup]\nCoilAR=5\n",
         {"CoilAR6=1"},
         "9 x 129",
         {"CoilAR6 is none of the fourteen keys the plug-in reads"}},
        {"a key that does not exist, without a file",
         nullptr,
         {"CoilAR6=1"},
         "33 x 33",
         {"CoilAR6 is none of the fourteen keys the plug-in reads"}},
        {"a decimal comma where decimals take a point",
         nullptr,
         {"TotalCoils=4,5"},
         "33 x 33",
         {"TotalCoils=4,5 cannot be read, so the plug-in takes the default 40. It reads as a number with "
          "\xE2\x80\x9C,\xE2\x80\x9D as the decimal separator: if the file was written for such a locale, run spyr in "
          "such a locale"}},
        {"a second equals sign", nullptr, {"CoilAR=6=7"}, "33 x 33", {"CoilAR=6=7 cannot be read"}},
        {"an empty file", "", {}, "33 x 33", {"The file is empty"}},
        {"two notes", "[Setup]\nCoilAR=x\nShapeNum=y\n", {}, "33 x 33", {"CoilAR=x cannot", "ShapeNum=y cannot"}},
        {"nothing to say", "[Setup]\nCoilAR=6\n", {}, "5 x 257", {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> args;
        if (c.file != nullptr) args.push_back(dir.Write("s.ini", c.file));
        args = WithSets(args, c.sets);
        args.push_back("--info");
        Launch launch;
        launch.env = {"LC_ALL=C"};
        const RunResult r = RunSpyr(args, dir.path(), launch);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "grid"), std::string(c.grid) + " (profile points x rows)") << c.what;
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), c.said.size()) << c.what << ": " << r.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].compare(0, 12, "spyr: note: "), 0) << c.what << ": " << lines[i];
            EXPECT_NE(lines[i].find(c.said[i]), std::string::npos) << c.what << ": " << lines[i];
        }
    }
}

// Standard output that cannot be written is an error, as in any tool.
TEST(WhatSpyrSays, StandardOutputThatCannotBeWrittenIsAnError) {
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"--info", {"--info"}},
        {"--help", {"--help"}},
        {"--version", {"--version"}},
        {"nothing to write", {}},
        {"a mesh on standard output", {"-o", "stl:-"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Launch launch;
        launch.out = "/dev/full";
        const RunResult r = RunSpyr(c.args, dir.path(), launch);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "spyr: cannot write standard output: No space left on device\n") << c.what;
    }
}

// Whatever a path or a name holds, a message is one line of UTF-8: other
// bytes and line breaks are written as \xHH and \n.
TEST(WhatSpyrSays, MessagesStayOneLineOfUtf8) {
    TempDir dir;
    const std::string loop = dir.File("loop.ini");
    ASSERT_EQ(::symlink("loop.ini", loop.c_str()), 0);
    const std::string latin = dir.Write("caf\xE9.ini", "[Setup]\nCoilAR=1\n");
    ASSERT_EQ(::mkdir(dir.File("\xFD").c_str(), 0755), 0);
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {"an output name with a line break",
         {"-o", dir.File("a\nb/x.stl")},
         2,
         "cannot write " + dir.File("a\\nb/x.stl") + ": No such file or directory"},
        {"an output name that is not UTF-8",
         {"-o", dir.File("\xFF/x.stl")},
         2,
         "cannot write " + dir.File("\\xFF/x.stl") + ":"},
        {"a settings path that is not UTF-8 and names no file",
         {dir.File("\xFE\n.ini"), "--info"},
         0,
         "no settings file at " + dir.File("\\xFE\\n.ini")},
        {"a settings path that is not UTF-8 and names a folder",
         {dir.File("\xFD"), "--info"},
         0,
         dir.File("\\xFD") + " is a directory, not a settings file"},
        // It names something that cannot be opened: not "no file".
        {"a settings path that loops", {loop, "--info"}, 1, "cannot read settings file " + loop + ": too many levels"},
        {"a --set value with a tab", {"--set", "CoilAR=1\t2", "--info"}, 0, "CoilAR=1\\t2 cannot be read"},
        {"a --set key with an escape", {"--set", "Coil\x1B[31mAR=1", "--info"}, 0, "Coil\\x1B[31mAR is none"},
        {"TMPDIR that does not exist",
         {latin},
         2,
         "cannot make the plug-in's private copy of the settings in the temporary folder: No such file or "
         "directory (" +
             dir.File("none") + ")"},
    };
    for (const auto& c : cases) {
        const bool noTmp = c.said.find("temporary folder") != std::string::npos;
        const RunResult r = RunSpyr(c.args, noTmp ? dir.File("none") : dir.path());
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err << "\nexpected: " << c.said;
        EXPECT_TRUE(IsPlainUtf8(r.err)) << c.what << ": " << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("spyr-settings-"), std::string::npos) << c.what << ": names no removed file";
    }
}

// A settings path that is not UTF-8 is read as the plug-in reads any: the
// plug-in only ever gets spyr's private copy.
TEST(WhatSpyrSays, ASettingsPathThatIsNotUtf8IsRead) {
    TempDir dir;
    const std::string path = dir.Write("caf\xE9.ini", "[Setup]\nCoilAR=1\n");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--set", "ShapeNum=2"}}) {
        std::vector<std::string> args = {path, "--info"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunSpyr(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(InfoField(r.out, "grid"), "65 x 17 (profile points x rows)") << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// The plug-in left no coil though spyr read and wrote its settings whole:
// memory ran out in the plug-in, and the message says so.
TEST(WhatSpyrSays, APluginThatMadeNoCoilIsOutOfMemory) {
    TempDir dir;
    Launch launch;
    launch.env = {"SPYR_TEST_SPOIL=unwritten"};
    const RunResult r = RunSpyr({"--plugin", SPYR_MISBEHAVING_PLUGIN, "--info"}, dir.path(), launch);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("memory most likely ran out in the plug-in"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// --info's numbers: turns from TotalCoils, a float, as the shortest text that
// reads back to it; a registration that is not the contract's is warned
// about.
TEST(WhatSpyrSays, InfoPrintsTurnsAsTheFloatTheyAre) {
    const struct {
        std::vector<std::string> sets;
        const char* turns;
    } cases[] = {
        {{"TotalCoils=4.5"}, "0.45"},
        {{"TotalCoils=45.3"}, "4.53"},
        {{"TotalCoils=0.1"}, "0.01"},
        {{"TotalCoils=7", "Clockwize=-1"}, "0.7"},
        {{"TotalCoils=40"}, "4"},
        // Three times a float is a double: all its digits that count.
        {{"TotalCoils=45.3", "Clockwize=3"}, "13.5900006294"},
        {{"TotalCoils=2000"}, "4 (the settings ask for 200; each row is 7.14 turns past the last)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const RunResult r = RunSpyr(WithSets({"--info"}, c.sets), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(InfoField(r.out, "turns"), c.turns) << ::testing::PrintToString(c.sets);
    }
}

TEST(WhatSpyrSays, ARegistrationOutsideTheContractIsWarnedAbout) {
    TempDir dir;
    Launch launch;
    launch.env = {"SPYR_TEST_REGISTER=odd"};
    const RunResult odd = RunSpyr({"--plugin", SPYR_MISBEHAVING_PLUGIN, "--info"}, dir.path(), launch);
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_EQ(odd.err,
              "spyr: warning: the plug-in's registration is not what a host expects: its fifth value is 7, not 0; "
              "its date is NaN, not a date\n");
    const RunResult plain = RunSpyr({"--plugin", SPYR_MISBEHAVING_PLUGIN, "--info"}, dir.path());
    EXPECT_EQ(plain.err, "");
}

// Arguments as a user writes them: a bare plug-in name is a file here, a
// mesh can go to standard output, a scale takes the locale's decimals.
TEST(WhatSpyrSays, ArgumentsAsAUserWritesThem) {
    TempDir dir;
    // Not the system's libm, which the loader's search would find.
    const RunResult bare = RunSpyr({"--plugin", "libm.so.6", "--info"}, dir.path());
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find("cannot load plug-in ./libm.so.6"), std::string::npos) << bare.err;

    ASSERT_EQ(RunSpyr({"--set", "CoilAR=2", "-o", dir.File("c.stl")}, dir.path()).status, 0);
    const RunResult piped = RunSpyr({"--set", "CoilAR=2", "-o", "STL:-"}, dir.path());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadBytes(dir.File("c.stl"))) << "the same bytes as the file";

    const char* comma = "de_DE.UTF-8";
    if (!HasLocale(comma)) {
        if (std::getenv("CI") != nullptr) FAIL() << comma << " is missing; the test command generates it";
        GTEST_SKIP() << comma << " is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    for (const char* scale : {"1,5", "1.5"}) {
        Launch launch;
        launch.env = {std::string("LC_ALL=") + comma};
        const RunResult r = RunSpyr({"--scale", scale, "--info"}, dir.path(), launch);
        EXPECT_EQ(r.status, 0) << scale << ": " << r.err;
        EXPECT_EQ(InfoField(r.out, "unit"), "mm (1.5 mm per model unit)") << scale;
    }
}

}  // namespace
}  // namespace spyr_test
