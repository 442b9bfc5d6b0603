// The one generation under every host, seen through the C interface: bytes
// in memory and a path give the same coil, the settings' notes come with it
// as data, the findings name no host's options, the faces are the grid's,
// and the facts follow the record the plug-in wrote.
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {
namespace {

using Json = nlohmann::json;

#ifdef _WIN32
// The C runtime's name for it: msvcrt's setlocale takes no POSIX names.
constexpr const char* kGerman = "German_Germany.1252";
#else
constexpr const char* kGerman = "de_DE.UTF-8";
#endif
using Coil = std::unique_ptr<spyr_coil, decltype(&spyr_coil_free)>;

Coil FromPath(const std::string& path, double scale = 0) {
    spyr_error* error = nullptr;
    Coil coil(spyr_coil_generate(LoadPlugin().exec, path.c_str(), scale, &error), &spyr_coil_free);
    EXPECT_TRUE(coil) << spyr_error_message(error);
    spyr_error_free(error);
    return coil;
}

Coil FromText(PluginExecHQ2Fn exec, const std::string& text, double scale = 0) {
    spyr_error* error = nullptr;
    Coil coil(spyr_coil_generate_text(exec, text.data(), text.size(), scale, &error), &spyr_coil_free);
    EXPECT_TRUE(coil) << spyr_error_message(error);
    spyr_error_free(error);
    return coil;
}

// Each finding's code name, in order.
std::vector<std::string> FindingNames(const spyr_coil* coil) {
    size_t n = 0;
    const spyr_finding* f = spyr_coil_findings(coil, &n);
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back(spyr_finding_name(f[i].code));
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct Settings {
    const char* what;
    std::string bytes;
    std::vector<std::string> notes;  // the settings' findings, in order
};

// "[Setup]\nCoilAR=3\n" as UTF-16LE behind its byte-order mark.
constexpr char kUtf16[] =
    "\xFF\xFE[\0S\0e\0t\0u\0p\0]\0\n\0C\0o\0i\0l\0A\0R\0=\0"
    "3\0\n\0";

const std::vector<Settings>& SettingsCases() {
    static const std::vector<Settings> cases = {
        {"a plain file", "[Setup]\nCoilAR=6\nTotalCoils=25\n", {}},
        {"one Latin-1 byte in a comment", "[Setup]\nCoilAR=6\n; caf\xE9\n", {"invalid-text"}},
        {"a value with a comment behind it", "[Setup]\nCoilAR = 6 ; note\n", {"unreadable-value"}},
        {"no section opened", "[Setup] ; main\nCoilAR=6\n", {"no-setup-keys"}},
        {"a decimal of another locale", "[Setup]\nTotalCoils=4,5\n", {"unreadable-value"}},
        {"empty", "", {"empty"}},
        {"UTF-16LE with its mark", std::string(kUtf16, sizeof kUtf16 - 1), {}},
    };
    return cases;
}

TEST(HostLayer, BytesInMemoryMakeTheCoilOfTheSameFile) {
    for (const Settings& c : SettingsCases()) {
        TempDir dir;
        const std::string path = dir.Write("s.ini", c.bytes);
        const Coil fromPath = FromPath(path, 10);
        const Coil fromText = FromText(LoadPlugin().exec, c.bytes, 10);
        ASSERT_TRUE(fromPath && fromText) << c.what;
        EXPECT_EQ(std::string(spyr_coil_facts(fromPath.get())), spyr_coil_facts(fromText.get())) << c.what;
        size_t a = 0, b = 0;
        const std::string stlA(spyr_coil_export(fromPath.get(), "stl", &a, nullptr), a);
        const std::string stlB(spyr_coil_export(fromText.get(), "stl", &b, nullptr), b);
        EXPECT_EQ(stlA, stlB) << c.what;
    }
}

// Why the coil is the default one comes with the coil, as codes, the same
// as spyr_read_settings gives for the bytes.
TEST(HostLayer, TheSettingsNotesComeWithTheCoil) {
    for (const Settings& c : SettingsCases()) {
        const Coil coil = FromText(LoadPlugin().exec, c.bytes);
        ASSERT_TRUE(coil) << c.what;
        std::vector<std::string> notes;
        size_t n = 0;
        const spyr_finding* f = spyr_coil_findings(coil.get(), &n);
        for (size_t i = 0; i < n; ++i) {
            if (std::string(spyr_finding_kind(f[i].code)) == "settings") notes.push_back(spyr_finding_name(f[i].code));
        }
        EXPECT_EQ(notes, c.notes) << c.what;
        spyr_error* error = nullptr;
        char* answer = spyr_read_settings_text(c.bytes.data(), c.bytes.size(), ".", &error);
        ASSERT_NE(answer, nullptr) << c.what << ": " << spyr_error_message(error);
        const Json read = Json::parse(std::string(answer));
        spyr_free(answer);
        std::vector<std::string> codes;
        for (const Json& note : read["notes"]) codes.push_back(note["code"]);
        EXPECT_EQ(codes, c.notes) << c.what;
        const Json facts = Json::parse(spyr_coil_facts(coil.get()));
        EXPECT_EQ(facts["settings"]["notes"], read["notes"]) << c.what;
    }
    // An unreadable value names its key and its text.
    const Coil coil = FromText(LoadPlugin().exec, "[Setup]\nCoilAR = 6 ; note\n");
    size_t n = 0;
    const spyr_finding* f = spyr_coil_findings(coil.get(), &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(f[0].key, 8);  // CoilAR
    EXPECT_STREQ(f[0].text, "6 ; note");
    EXPECT_STREQ(spyr_finding_value_name(f[0].code, 0), "default");
    EXPECT_EQ(f[0].values[0], 0);
    // Nothing at the path, and a directory: the defaults, and why.
    TempDir dir;
    EXPECT_TRUE(Has(FindingNames(FromPath(dir.File("none.ini")).get()), "no-file"));
    EXPECT_TRUE(Has(FindingNames(FromPath(dir.path()).get()), "directory"));
    // The built-in defaults asked for: nothing to tell.
    EXPECT_TRUE(FindingNames(FromPath("").get()).empty());
}

// The findings are codes with numbers; their plain words name no option of
// spyr's, whatever the scale.
TEST(HostLayer, FindingsAreDataAndTheirWordsNameNoHostsOptions) {
    const struct {
        double scale;
        const char* finding;
        const char* value;
        double expected;
    } rows[] = {
        {1e-310, "doubles-subnormal", "scale", 1e-310},
        {1e-310, "floats-subnormal", "scale", 1e-310},
        {1e-40, "floats-subnormal", "scale", 1e-40},
        {1e-45, "float-faces-collapse", "count", NAN},
    };
    for (const auto& row : rows) {
        const Coil coil = FromText(LoadPlugin().exec, "", row.scale);
        ASSERT_TRUE(coil) << row.scale;
        size_t n = 0;
        const spyr_finding* f = spyr_coil_findings(coil.get(), &n);
        bool found = false;
        for (size_t i = 0; i < n; ++i) {
            if (std::string(spyr_finding_name(f[i].code)) != row.finding) continue;
            found = true;
            for (size_t k = 0; *spyr_finding_value_name(f[i].code, k) != '\0'; ++k) {
                if (std::string(spyr_finding_value_name(f[i].code, k)) != row.value) continue;
                if (std::isnan(row.expected))
                    EXPECT_GT(f[i].values[k], 0) << row.finding;
                else
                    EXPECT_EQ(f[i].values[k], row.expected) << row.finding;
            }
        }
        EXPECT_TRUE(found) << row.finding << " at " << row.scale;
        const Json facts = Json::parse(spyr_coil_facts(coil.get()));
        std::string words = facts["warning"];
        for (const Json& finding : facts["findings"]) words += std::string(finding["message"]) + "\n";
        for (const char* option : {"--scale", "--info", "--set", "-o "}) {
            EXPECT_EQ(words.find(option), std::string::npos) << row.scale << ": " << words;
        }
    }
}

// No text in the library names an option of spyr's.
TEST(HostLayer, TheLibraryHoldsNoTextOfSpyrsOptions) {
    std::ifstream in(SPYR_MESH_LIBRARY, std::ios::binary);
    ASSERT_TRUE(in) << SPYR_MESH_LIBRARY;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 10000u);
    for (const char* option : {"--scale", "--info", "--set", "--plugin", "--output"}) {
        EXPECT_EQ(bytes.find(option), std::string::npos) << option;
    }
}

// The facts' words and numbers never follow the host process's locale.
TEST(HostLayer, TheInfoNeverFollowsTheProcesssLocale) {
    const Coil plain = FromText(LoadPlugin().exec, "", 10);
    const std::string expected = spyr_coil_facts(plain.get());
    if (::setlocale(LC_ALL, kGerman) == nullptr) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && *ci != '\0') FAIL() << kGerman << " is needed here (make locale)";
        GTEST_SKIP() << "no " << kGerman << " locale (make locale generates it)";
    }
    ASSERT_STREQ(::localeconv()->decimal_point, ",") << kGerman;
    const Coil german = FromText(LoadPlugin().exec, "", 10);
    const std::string facts = spyr_coil_facts(german.get());
    ::setlocale(LC_ALL, "C");
    EXPECT_EQ(facts, expected);
    const std::string info = Json::parse(facts)["info"];
    EXPECT_NE(info.find("volume:       381.675"), std::string::npos) << info;
}

// Faces as the grid makes them: quads where a cell kept four corners,
// triangles where a row collapses; the same surface as the triangles.
TEST(HostLayer, FacesAreTheGridsQuadsAndTheRestTriangles) {
    for (const char* setup :
         {"", "[Setup]\nCoilAR=6\n", "[Setup]\nShapeNum=2\nCoilAR=1\n", "[Setup]\nisCylinder=1\n"}) {
        const Coil coil = FromText(LoadPlugin().exec, setup);
        ASSERT_TRUE(coil) << setup;
        size_t nSizes = 0, nFaces = 0, nTris = 0, nUvs = 0;
        const uint32_t* sizes = spyr_coil_face_sizes(coil.get(), &nSizes);
        const uint32_t* faces = spyr_coil_faces(coil.get(), &nFaces);
        const uint32_t* tris = spyr_coil_indices(coil.get(), &nTris);
        spyr_coil_face_uvs(coil.get(), &nUvs);
        std::set<std::vector<uint32_t>> triangles;
        for (size_t t = 0; t + 2 < nTris; t += 3) triangles.insert({tris[t], tris[t + 1], tris[t + 2]});
        // Each face is its triangles: a quad split on its first diagonal.
        size_t at = 0, quads = 0, made = 0;
        const auto has = [&](uint32_t a, uint32_t b, uint32_t c) {
            return triangles.count({a, b, c}) + triangles.count({b, c, a}) + triangles.count({c, a, b}) == 1;
        };
        for (size_t i = 0; i < nSizes; ++i) {
            ASSERT_TRUE(sizes[i] == 3 || sizes[i] == 4) << setup;
            const uint32_t* f = faces + at;
            if (sizes[i] == 4) {
                ++quads;
                EXPECT_TRUE((has(f[0], f[1], f[2]) && has(f[0], f[2], f[3])) ||
                            (has(f[1], f[2], f[3]) && has(f[1], f[3], f[0])))
                    << setup << " quad " << i;
                made += 2;
            } else {
                EXPECT_TRUE(has(f[0], f[1], f[2])) << setup << " triangle " << i;
                made += 1;
            }
            at += sizes[i];
        }
        EXPECT_EQ(at, nFaces) << setup;
        EXPECT_EQ(made, nTris / 3) << setup;
        EXPECT_EQ(nUvs, 2 * nFaces) << setup;
        EXPECT_GT(quads, nSizes / 2) << setup << ": a coil's faces are mostly quads";
        EXPECT_EQ(spyr_coil_fact_values(coil.get())->faces, nSizes) << setup;
    }
}

#ifndef _WIN32
// POSIX: the separator from LC_ALL when a copy is loaded. On Windows both
// libraries take the user's, once per process; test_wine.py runs Wine in a
// comma locale.
// A plug-in that took another decimal separator than this library: the
// facts are those of the record it wrote, and a finding says why.
TEST(HostLayer, TheFactsFollowThePluginsSeparator) {
    const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (german == static_cast<locale_t>(0)) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && *ci != '\0') FAIL() << "de_DE.UTF-8 is needed here (make locale)";
        GTEST_SKIP() << "no de_DE.UTF-8 locale (make locale generates it)";
    }
    ::freelocale(german);
    // A copy of its own, loaded now, takes the German locale's "," from the
    // environment, as a plug-in does when it is loaded; this library took
    // "." when it was loaded, under LC_ALL=C.
    TempDir dir;
    const std::string copy = dir.File("libSpyrCopy.so");
    {
        std::ifstream in(SPYR_PLUGIN_PATH, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    const char* before = std::getenv("LC_ALL");
    const std::string was = before != nullptr ? before : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (before != nullptr)
        ::setenv("LC_ALL", was.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    ASSERT_NE(handle, nullptr) << ::dlerror();
    const auto exec = reinterpret_cast<PluginExecHQ2Fn>(::dlsym(handle, "PluginExecHQ2"));
    ASSERT_NE(exec, nullptr);
    ASSERT_STREQ(spyr_decimal_separator(), ".");

    const Coil coil = FromText(exec, "[Setup]\nTotalCoils=4,5\n");
    ASSERT_TRUE(coil);
    EXPECT_NEAR(spyr_coil_fact_values(coil.get())->asked_turns, 0.45, 1e-6);
    const std::vector<std::string> names = FindingNames(coil.get());
    EXPECT_TRUE(Has(names, "plugin-separator")) << spyr_coil_facts(coil.get());
    EXPECT_FALSE(Has(names, "unreadable-value")) << spyr_coil_facts(coil.get());
    const Json facts = Json::parse(spyr_coil_facts(coil.get()));
    EXPECT_EQ(facts["separator"], ",");
    // The same bytes through the plug-in that reads ".": the default turns.
    const Coil plain = FromText(LoadPlugin().exec, "[Setup]\nTotalCoils=4,5\n");
    EXPECT_NEAR(spyr_coil_fact_values(plain.get())->asked_turns, 4, 1e-6);
    EXPECT_TRUE(Has(FindingNames(plain.get()), "unreadable-value"));
    ::dlclose(handle);
}
#endif

// The formats' table as hosts see it: each name exports, with its media
// type and whether it holds floats; nothing past the last.
TEST(HostLayer, TheOutputFormatsAreOneTable) {
    const std::map<std::string, int> floats = {{"obj", 0}, {"stl", 1}, {"ply", 1}, {"svg", 0}, {"3mf", 1}};
    const Coil coil = FromText(LoadPlugin().exec, "", 10);
    std::map<std::string, int> seen;
    size_t i = 0;
    for (; spyr_output_format(i) != nullptr; ++i) {
        const std::string name = spyr_output_format(i);
        seen[name] = spyr_output_format_floats(i);
        EXPECT_NE(std::string(spyr_output_format_media_type(i)), "") << name;
        size_t size = 0;
        spyr_error* error = nullptr;
        EXPECT_NE(spyr_coil_export(coil.get(), name.c_str(), &size, &error), nullptr) << name;
        EXPECT_GT(size, 0u) << name;
        spyr_error_free(error);
    }
    EXPECT_EQ(seen, floats);
    EXPECT_EQ(spyr_output_format_media_type(i), nullptr);
    EXPECT_EQ(spyr_output_format_floats(i), -1);
}

}  // namespace
}  // namespace spyr_test
