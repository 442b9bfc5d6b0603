// A host may set its process's locale (setlocale(LC_ALL, "") under
// de_DE.UTF-8, or ps_AF.UTF-8, whose decimal mark is the two bytes of "٫").
// Nothing the host side answers or writes may change with it: JSON, OBJ,
// PLY, STL, SVG and 3MF write ".", settings text exactly the separator asked
// for.
// Every answer is made in the C locale, then again in each other locale
// there is, and must come out byte for byte the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"
#include "mesh/Mesh.h"
#include "mesh/MeshWriters.h"
#include "settings/SetupKeys.h"
#include "settings/SetupText.h"

namespace spyr_test {
namespace {

const std::string kSeparators[] = {".", ",", "\xD9\xAB"};

// The locales tried besides "C", the first required under CI. msvcrt takes
// no POSIX names, and its Pashto locale writes "," as German does.
#ifdef _WIN32
const char* const kLocales[] = {"German_Germany.1252"};
#else
const char* const kLocales[] = {"de_DE.UTF-8", "ps_AF.UTF-8"};
#endif

std::string Take(char* answer) {
    const std::string text = answer != nullptr ? answer : "<error>";
    spyr_free(answer);
    return text;
}

using Answers = std::vector<std::pair<std::string, std::string>>;

// Everything the C face and the writers say about a few coils and files.
Answers Everything(const TempDir& dir) {
    Answers out;
    auto add = [&](std::string what, std::string text) { out.emplace_back(std::move(what), std::move(text)); };
    const double values[spyr::kSetupKeyCount] = {45.5, 60, 8, 3, 250, 170, 40, -1, 5, 3, 1, 0, 1, 0};
    double all[spyr::kSetupKeyCount];
    std::copy(std::begin(values), std::end(values), all);

    add("key table", Take(spyr_key_table(nullptr)));
    add("read value", Take(spyr_read_value(spyr::kTotalCoils, "45.5", ".", nullptr)));
    add("read scale", Take(spyr_read_scale("2.5", ".", nullptr)));
    const std::string file = dir.Write("s.ini", "[Setup]\nTotalCoils=45.5\nWidthTop=4.0\nCoilAR=4\n");
    for (const std::string& sep : kSeparators) {
        add("decimal text " + sep, Take(spyr_decimal_text(1.5, sep.c_str(), nullptr)));
        add("value text " + sep, Take(spyr_value_text(spyr::kTotalCoils, 45.5, sep.c_str(), nullptr)));
        add("settings text " + sep, Take(spyr_settings_text(values, spyr::kSetupKeyCount, sep.c_str(), nullptr)));
        add("scaled settings text " + sep,
            Take(spyr_settings_text_scaled(values, spyr::kSetupKeyCount, 15.06, sep.c_str(), nullptr)));
        add("read settings " + sep, Take(spyr_read_settings(file.c_str(), sep.c_str(), nullptr)));
        add("WriteDecimal " + sep, spyr::WriteDecimal(1.5, sep));
        add("WriteSetupText " + sep, spyr::WriteSetupText(all, sep));
    }
    // A coil in model units and in millimetres; one that lies flat and one
    // so small that files lose precision, for warnings with numbers in them.
    const std::string flat = dir.Write("flat.ini", "[Setup]\nTotalCoils=0\n");
    for (const auto& [path, scale] :
         {std::pair<std::string, double>{file, 0}, {file, 10}, {flat, 2.5}, {file, 1e-300}}) {
        spyr_coil* coil = spyr_coil_generate(LoadPlugin().exec, path.c_str(), scale, nullptr);
        char at[32];
        std::snprintf(at, sizeof at, " at %g: ", scale);
        const std::string what = path.substr(path.rfind('/') + 1) + at;
        if (coil == nullptr) {
            add(what + "coil", "<not generated>");
            continue;
        }
        add(what + "facts", spyr_coil_facts(coil));
        for (const char* format : {"stl", "obj", "ply", "svg"}) {
            size_t size = 0;
            const char* bytes = spyr_coil_export(coil, format, &size, nullptr);
            add(what + format, bytes != nullptr ? std::string(bytes, size) : "<error>");
        }
        spyr_coil_free(coil);
    }
    // A spring designed in millimetres, its numbers written out.
    spyr_spring spring{};
    spring.coil_top = spring.coil_btm = 20;
    spring.wire_top = spring.wire_btm = 2;
    spring.free_height = 30;
    spring.pitch = 4.5;
    spring.direction = 1;
    spring.resolution = -1;
    if (spyr_design* d = spyr_design_spring(&spring, nullptr)) {
        // Each number's bits, which no locale writes.
        std::string bits;
        auto bitsOf = [&](double v) {
            std::uint64_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            bits += std::to_string(b) + " ";
        };
        for (const double v : d->values) bitsOf(v);
        for (const double v : d->sizes) bitsOf(v);
        bitsOf(d->scale);
        add("design", bits);
        add("design's file", Take(spyr_settings_text_scaled(d->values, 14, d->scale, ",", nullptr)));
        spyr_free(d);
    }
    // The writers themselves, called as spyr calls them.
    Record record;
    Exec(file, record);
    const spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record);
    add("WriteObj", spyr_mesh::WriteObj(mesh));
    add("WriteSvg", spyr_mesh::WriteSvg(mesh, "mm"));
    add("Write3mf", spyr_mesh::Write3mf(mesh));
    return out;
}

TEST(LocaleProof, EveryAnswerIsTheSameInEveryLocale) {
    TempDir dir;
    ASSERT_STREQ(std::setlocale(LC_ALL, "C"), "C");
    const Answers plain = Everything(dir);
    // The C locale's answers are what they should be.
    const auto said = [&](const std::string& what) {
        for (const auto& [w, text] : plain) {
            if (w == what) return text;
        }
        return std::string("<none>");
    };
    EXPECT_EQ(said("read scale"), R"({"readable":true,"value":2.5})");
    EXPECT_EQ(said("decimal text \xD9\xAB"),
              "1\xD9\xAB"
              "5");
    EXPECT_NE(said("settings text \xD9\xAB")
                  .find("\nTotalCoils=45\xD9\xAB"
                        "5\n"),
              std::string::npos);
    EXPECT_NE(said("WriteObj").find("\nv 0.9140625 0 0.921875\n"), std::string::npos);

    std::vector<std::string> ran = {"C"};
    for (const char* locale : kLocales) {
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            const bool required = locale == kLocales[0] && std::getenv("CI") != nullptr;
            if (required) ADD_FAILURE() << "locale " << locale << " is missing; make locale generates it";
            std::printf("  locale %s is not installed (localedef -i %.5s -f UTF-8 %s): not run\n", locale, locale,
                        locale);
            continue;
        }
        const Answers answers = Everything(dir);
        std::setlocale(LC_ALL, "C");
        ran.push_back(locale);
        ASSERT_EQ(answers.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const std::string &mine = answers[i].second, &theirs = plain[i].second;
            if (mine == theirs) continue;
            std::size_t at = 0;
            while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at]) ++at;
            const std::size_t from = at > 20 ? at - 20 : 0;
            ADD_FAILURE() << locale << ": " << plain[i].first << " differs at byte " << at << ": \""
                          << mine.substr(from, 40) << "\" instead of \"" << theirs.substr(from, 40) << "\"";
        }
    }
    std::setlocale(LC_ALL, "C");
    std::string list;
    for (const std::string& l : ran) list += " " + l;
    std::printf("  ran in the locales:%s\n", list.c_str());
    RecordProperty("locales", list);
}

}  // namespace
}  // namespace spyr_test
