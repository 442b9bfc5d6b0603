// spyr's command line as the parser reads it: each form an option can be
// written in, "--" and a lone "-", and the usage errors with their words.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/Options.h"

namespace spyr_host {
namespace {

struct Parsed {
    bool ok = false;
    Options options;
    std::string error;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "spyr");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    Parsed p;
    p.ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
    return p;
}

using Overrides = std::vector<std::pair<std::string, std::string>>;

TEST(Options, EachFormGivesTheSameOptions) {
    const struct {
        std::vector<std::string> args;
        std::string settings;
        Overrides overrides;
        std::vector<std::string> outputs;
        double scale;
        std::string plugin;
    } cases[] = {
        {{"--set", "CoilAR=1"}, "", {{"CoilAR", "1"}}, {}, 0, ""},
        {{"--set=CoilAR=1"}, "", {{"CoilAR", "1"}}, {}, 0, ""},
        // The value keeps everything after the key's '=', more '=' included.
        {{"--set=Note==a=b"}, "", {{"Note", "=a=b"}}, {}, 0, ""},
        {{"--set=CoilAR="}, "", {{"CoilAR", ""}}, {}, 0, ""},
        {{"-o", "a.stl", "--output", "b.obj", "--output=c.svg"}, "", {}, {"a.stl", "b.obj", "c.svg"}, 0, ""},
        {{"--scale=2.5"}, "", {}, {}, 2.5, ""},
        {{"--scale", "2.5", "--scale=10"}, "", {}, {}, 10, ""},
        {{"--plugin=/x/libOther.so"}, "", {}, {}, 0, "/x/libOther.so"},
        // A bare name is a file here, never looked for along the loader's path.
        {{"--plugin", "libOther.so"}, "", {}, {}, 0, "./libOther.so"},
        {{"--plugin=sub/libOther.so"}, "", {}, {}, 0, "sub/libOther.so"},
        // Standard output in a format, as the formats' names are spelt in any case.
        {{"-o", "stl:-", "-o", "c.obj"}, "", {}, {"stl:-", "c.obj"}, 0, ""},
        {{"-o", "SVG:-"}, "", {}, {"SVG:-"}, 0, ""},
        // Options and the settings file in any order.
        {{"-o", "a.stl", "coil.ini", "--scale=3"}, "coil.ini", {}, {"a.stl"}, 3, ""},
        // After "--", a word is the settings file whatever it begins with.
        {{"-o", "a.stl", "--", "-o.ini"}, "-o.ini", {}, {"a.stl"}, 0, ""},
        {{"--", "--set=CoilAR=1"}, "--set=CoilAR=1", {}, {}, 0, ""},
        {{"--", "--"}, "--", {}, {}, 0, ""},
        {{"--"}, "", {}, {}, 0, ""},
        // An option's argument is the next word, whatever it looks like.
        {{"-o", "--info.stl"}, "", {}, {"--info.stl"}, 0, ""},
        {{"--set", "--x=1"}, "", {{"--x", "1"}}, {}, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << what << ": " << p.error;
        EXPECT_EQ(p.options.settingsPath, c.settings) << what;
        EXPECT_EQ(p.options.overrides, c.overrides) << what;
        EXPECT_EQ(p.options.outputs, c.outputs) << what;
        EXPECT_EQ(p.options.scale, c.scale) << what;
        EXPECT_EQ(p.options.pluginPath, c.plugin) << what;
        EXPECT_FALSE(p.options.info || p.options.help || p.options.version) << what;
    }
}

TEST(Options, FlagsInEachSpelling) {
    const struct {
        std::vector<std::string> args;
        bool info, help, version;
    } cases[] = {
        {{"--info"}, true, false, false},
        {{"-h"}, false, true, false},
        {{"--help"}, false, true, false},
        {{"--version"}, false, false, true},
        {{"--info", "--info", "--version"}, true, false, true},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << ::testing::PrintToString(c.args) << ": " << p.error;
        EXPECT_EQ(p.options.info, c.info);
        EXPECT_EQ(p.options.help, c.help);
        EXPECT_EQ(p.options.version, c.version);
    }
}

// Each is a usage error, and its one line says what was wrong.
TEST(Options, UsageErrorsSayWhatWasWrong) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--scale="}, "--scale needs a positive number, got ''"},
        {{"--scale=-1"}, "--scale needs a positive number, got '-1'"},
        {{"--scale=1,5"}, "--scale needs a positive number, got '1,5'"},
        {{"--scale"}, "--scale needs a number of millimetres per model unit"},
        {{"--set=CoilAR"}, "--set needs KEY=VALUE, got 'CoilAR'"},
        {{"--set="}, "--set needs KEY=VALUE, got ''"},
        {{"--set==1"}, "--set needs a key before '=', got '=1'"},
        {{"--set"}, "--set needs KEY=VALUE"},
        // A section header would end [Setup] for every --set after it.
        {{"--set", "[a=b]"}, "--set needs a key before '=', got '[a=b]'"},
        {{"--set", " [Other]x=1"}, "--set needs a key before '=', got ' [Other]x=1'"},
        {{"-o"}, "-o needs a file name"},
        {{"--output"}, "--output needs a file name"},
        {{"--output="}, "unknown output format '' (use .obj, .stl, .ply, .svg or .3mf)"},
        {{"--plugin"}, "--plugin needs a library path"},
        {{"--plugin="}, "--plugin needs a library path, got ''"},
        {{"--plugin", ""}, "--plugin needs a library path, got ''"},
        {{"--info=x"}, "--info takes no value, got '--info=x'"},
        {{"--info="}, "--info takes no value, got '--info='"},
        {{"--help=all"}, "--help takes no value, got '--help=all'"},
        {{"--frobnicate"}, "unknown option '--frobnicate' (see spyr --help)"},
        {{"--frobnicate=3"}, "unknown option '--frobnicate' (see spyr --help)"},
        // No abbreviations, and a short option takes its value as a word of its own.
        {{"--sc=2"}, "unknown option '--sc' (see spyr --help)"},
        {{"-o.ini"}, "unknown option '-o.ini' (see spyr --help)"},
        {{"-ocoil.stl"}, "unknown option '-ocoil.stl' (see spyr --help)"},
        {{"-o=coil.stl"}, "unknown option '-o=coil.stl' (see spyr --help)"},
        {{"-x"}, "unknown option '-x' (see spyr --help)"},
        {{"--=x"}, "unknown option '--' (see spyr --help)"},
        {{"-"}, "not from standard input ('-'); for a file named -, write ./-"},
        {{"--", "-"}, "not from standard input ('-'); for a file named -, write ./-"},
        {{"a.ini", "b.ini"}, "only one settings file, got 'a.ini' and 'b.ini'"},
        {{"--", "a.ini", "-o.ini"}, "only one settings file, got 'a.ini' and '-o.ini'"},
        {{"-o", "coil.xyz"}, "unknown output format 'coil.xyz' (use .obj, .stl, .ply, .svg or .3mf)"},
        {{"-o", "-"}, "-o - needs the format written to standard output: -o FORMAT:-, as in -o stl:- (obj, stl"},
        {{"-o", "xyz:-"}, "unknown output format 'xyz:-'"},
        {{"--info", "-o", "stl:-"}, "--info and -o stl:- both write standard output"},
        {{"-o", "stl:-", "-o", "obj:-"}, "-o stl:- and -o obj:- both write standard output"},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << ::testing::PrintToString(c.args);
        EXPECT_NE(p.error.find(c.error), std::string::npos)
            << ::testing::PrintToString(c.args) << " said: " << p.error << "\nexpected: " << c.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
}

}  // namespace
}  // namespace spyr_host
