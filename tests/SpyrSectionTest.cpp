// The scale a settings file keeps in Spyr's own section, [Spyr] Scale: the
// plug-in never reads it, the C interface reads it with the care it takes
// over the keys, writes it back exactly, and a coil can be made at it from
// the one reading of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {
namespace {

using Json = nlohmann::json;
using Coil = std::unique_ptr<spyr_coil, decltype(&spyr_coil_free)>;

// The tests call the C interface as a host would and check the [Spyr] Scale along its whole path:
// read from text or a file, reported as JSON with notes, written back, and applied to a generated
// coil. Settings answers arrive as allocated text, which is copied and released here before it is
// parsed. Coils are held by a smart pointer that frees them, and errors are released by hand. One
// test goes to the plug-in directly and compares the records it fills, with and without the
// section.
std::string Take(char* answer) {
    const std::string text = answer != nullptr ? answer : "";
    spyr_free(answer);
    return text;
}

// The size is passed along with the pointer, so text with zero bytes in it, such as UTF-16,
// arrives whole. If the call gives no answer, the expectation reports the error's message, and
// parsing the empty string then throws and ends the test.
Json ReadText(const std::string& text, const char* separator) {
    spyr_error* error = nullptr;
    char* answer = spyr_read_settings_text(text.data(), text.size(), separator, &error);
    EXPECT_NE(answer, nullptr) << spyr_error_message(error);
    spyr_error_free(error);
    return Json::parse(Take(answer));
}

// The codes keep the order of the notes, so comparing the result with an expected list checks
// their order and number too, and an empty list means no notes at all.
std::vector<std::string> NoteCodes(const Json& reading) {
    std::vector<std::string> codes;
    for (const Json& n : reading["notes"]) codes.push_back(n["code"]);
    return codes;
}

// The plug-in reads [Setup] alone: a [Spyr] section, wherever it stands and
// whatever it holds, leaves every byte of the record as it was.
TEST(SpyrSection, ThePluginNeverReadsIt) {
    const struct {
        const char* what;
        std::string without, with;
    } cases[] = {
        {"after [Setup]", "[Setup]\nCoilAR=5\nTotalCoils=60\n",
         "[Setup]\nCoilAR=5\nTotalCoils=60\n\n[Spyr]\nScale=16\n"},
        {"before [Setup]", "[Setup]\nWidthTop=30\n", "[Spyr]\nScale=2,5\n[Setup]\nWidthTop=30\n"},
        {"holding keys of [Setup]", "[Setup]\nShapeNum=2\n",
         "[Setup]\nShapeNum=2\n[Spyr]\nScale=8\nWidthTop=90\nShapeNum=5\nCoilAR=6\n"},
        {"alone", "", "[Spyr]\nScale=16\nTotalCoils=11\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Both records start from the same 0x5A, so a difference between them can come only from
        // the two files.
        Record plain(0x5A), scaled(0x5A);
        Exec(dir.Write("without.ini", c.without), plain);
        Exec(dir.Write("with.ini", c.with), scaled);
        // Two records that were never filled would also compare equal, so the plain one must first
        // be shown to have changed.
        ASSERT_FALSE(plain.Untouched()) << c.what;
        EXPECT_EQ(std::memcmp(plain.bytes(), scaled.bytes(), sizeof(SpyrPassRecord)), 0) << c.what;
    }
}

TEST(SpyrSection, TheScaleIsReadAsTheKeysAre) {
    // NaN marks the rows whose scale must be null in the JSON. It is looked for with isnan below,
    // because it does not compare equal even to itself.
    const double kNull = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        // A std::string can hold the zero bytes of the UTF-16LE row, whose length is given as 32:
        // 2 for the byte order mark and 2 for each of 15 characters. That literal is split before
        // the 5 because \0 followed by 5 would be read as one octal escape.
        std::string text;
        const char* separator;
        // These are separate answers: a scale can be found but not readable, and otherSeparator is
        // true only where the other separator would make it readable, as with 12,5 read with a
        // point.
        bool found, readable, otherSeparator;
        double value;  // NaN: null
        std::vector<std::string> notes;
    } cases[] = {
        {"a whole number", "[Setup]\nCoilAR=6\n\n[Spyr]\nScale=16\n", ".", true, true, false, 16, {}},
        {"a decimal with its separator", "[Spyr]\nScale=12.5\n", ".", true, true, false, 12.5, {"no-setup-keys"}},
        {"a comma's decimal", "[Setup]\n[Spyr]\nScale=12,5\n", ",", true, true, false, 12.5, {"no-setup-keys"}},
        {"the other separator",
         "[Setup]\nCoilAR=1\n[Spyr]\nScale=12,5\n",
         ".",
         true,
         false,
         true,
         kNull,
         {"unreadable-scale"}},
        {"names in any case, blanks trimmed",
         "[Setup]\nCoilAR=1\n[ spyr ]\n  sCALE =  7e-1 \n",
         ".",
         true,
         true,
         false,
         0.7,
         {}},
        {"zero is no scale",
         "[Setup]\nCoilAR=1\n[Spyr]\nScale=0\n",
         ".",
         true,
         false,
         false,
         kNull,
         {"unreadable-scale"}},
        {"nor is a negative one",
         "[Setup]\nCoilAR=1\n[Spyr]\nScale=-3\n",
         ".",
         true,
         false,
         false,
         kNull,
         {"unreadable-scale"}},
        {"nor beyond a double",
         "[Setup]\nCoilAR=1\n[Spyr]\nScale=1e999\n",
         ".",
         true,
         false,
         false,
         kNull,
         {"unreadable-scale"}},
        {"a word", "[Setup]\nCoilAR=1\n[Spyr]\nScale=large\n", ".", true, false, false, kNull, {"unreadable-scale"}},
        {"the first of two", "[Setup]\nCoilAR=1\n[Spyr]\nScale=3\nScale=4\n", ".", true, true, false, 3, {}},
        {"only the first [Spyr] counts",
         "[Setup]\nCoilAR=1\n[Spyr]\nOther=1\n[Spyr]\nScale=4\n",
         ".",
         false,
         false,
         false,
         kNull,
         {}},
        {"not in [Setup]", "[Setup]\nCoilAR=1\nScale=4\n", ".", false, false, false, kNull, {}},
        {"no section", "[Setup]\nCoilAR=1\n", ".", false, false, false, kNull, {}},
        {"in UTF-16LE",
         std::string("\xFF\xFE[\0S\0p\0y\0r\0]\0\n\0S\0c\0a\0l\0e\0=\0"
                     "5\0\n\0",
                     32),
         ".",
         true,
         true,
         false,
         5,
         {"no-setup-keys"}},
        {"in text that is not valid",
         "[Setup]\nCoilAR=1\n[Spyr]\nScale=4\n\xFF",
         ".",
         false,
         false,
         false,
         kNull,
         {"invalid-text"}},
    };
    for (const auto& c : cases) {
        const Json read = ReadText(c.text, c.separator);
        const Json& scale = read["scale"];
        EXPECT_EQ(scale["found"], c.found) << c.what;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(scale["value"].is_null()) << c.what;
        } else {
            EXPECT_EQ(scale["value"], c.value) << c.what;
        }
        // The readable and otherSeparator members are looked up only when a scale was found.
        // Indexing a const JSON object with a key it lacks is undefined, so the other branch asks
        // with contains instead.
        if (c.found) {
            EXPECT_EQ(scale["readable"], c.readable) << c.what;
            EXPECT_EQ(scale["otherSeparator"], c.otherSeparator) << c.what;
        } else {
            EXPECT_FALSE(scale.contains("readable")) << c.what;
        }
        EXPECT_EQ(NoteCodes(read), c.notes) << c.what;
    }
    // The note quotes the text and says what the other separator reads.
    const Json other = ReadText("[Setup]\nCoilAR=1\n[Spyr]\nScale=12,5\n", ".");
    const Json& note = other["notes"][0];
    EXPECT_EQ(note["text"], "12,5");
    EXPECT_EQ(note["otherSeparator"], true);
    EXPECT_NE(note["message"].get<std::string>().find("Scale=12,5"), std::string::npos) << note["message"];
    EXPECT_NE(note["message"].get<std::string>().find("as the decimal separator"), std::string::npos);
    // Zero is no scale with either separator, so here the message must not suggest changing the
    // separator.
    const Json zero = ReadText("[Setup]\nCoilAR=1\n[Spyr]\nScale=0\n", ".");
    EXPECT_EQ(zero["notes"][0]["otherSeparator"], false);
    EXPECT_EQ(zero["notes"][0]["message"].get<std::string>().find("decimal separator"), std::string::npos);
}

TEST(SpyrSection, AWrittenScaleReadsBackExactly) {
    // The values stand in the order of the keys, which is how they are compared with the reading
    // below. The first has a fraction, so the separator is tried in [Setup] as well as in Scale.
    const double values[14] = {63.5, 16, 16, 10, 245, 144, 144, -1, 5, 0, 0, 0, 0, 0};
    spyr_error* error = nullptr;
    TempDir dir;
    // The third separator is two bytes long, so neither writing nor reading may assume a single
    // character.
    for (const char* sep : {".", ",", "\xD9\xAB"}) {
        // The scales cover a whole number, a fraction with no exact binary form, one that needs 17
        // digits, and two magnitudes far outside a float's range.
        for (const double scale : {16.0, 0.1, 12.345678901234567, 1e-300, 3e300}) {
            const std::string text = Take(spyr_settings_text_scaled(values, 14, scale, sep, &error));
            ASSERT_FALSE(text.empty()) << spyr_error_message(error);
            // [Setup] as spyr_settings_text writes it, then the section.
            const std::string setup = Take(spyr_settings_text(values, 14, sep, &error));
            // The scaled text must begin with exactly what the plain writer gives, so adding a
            // scale changes nothing in [Setup].
            EXPECT_EQ(text.compare(0, setup.size(), setup), 0) << text;
            EXPECT_NE(text.find("\n[Spyr]\nScale="), std::string::npos) << text;
            const Json read = ReadText(text, sep);
            EXPECT_EQ(read["scale"]["value"], scale) << sep << " " << text;
            EXPECT_TRUE(read["notes"].empty()) << text;
            for (int k = 0; k < 14; ++k) EXPECT_EQ(read["keys"][k]["value"], values[k]) << k;
            // And through the file reader.
            spyr_error* fileError = nullptr;
            // The same text goes through a file on disk, so the reader that takes a path must
            // agree with the one that takes bytes.
            const Json file =
                Json::parse(Take(spyr_read_settings(dir.Write("scaled.ini", text).c_str(), sep, &fileError)));
            EXPECT_EQ(file["scale"]["value"], scale);
            spyr_error_free(fileError);
        }
        // No scale: no section.
        EXPECT_EQ(Take(spyr_settings_text_scaled(values, 14, 0, sep, &error)),
                  Take(spyr_settings_text(values, 14, sep, &error)));
    }
    // Each row spoils one argument and keeps the others valid, so the expected code can only be
    // about that argument.
    const struct {
        const char* what;
        double scale;
        const char* separator;
        size_t count;
        spyr_code code;
    } refused[] = {
        {"a negative scale", -1, ".", 14, SPYR_ERROR_SCALE},
        {"NaN", std::nan(""), ".", 14, SPYR_ERROR_SCALE},
        {"infinity", INFINITY, ".", 14, SPYR_ERROR_SCALE},
        {"a separator that is a digit", 16, "1", 14, SPYR_ERROR_SEPARATOR},
        {"thirteen values", 16, ".", 13, SPYR_ERROR_ARGUMENT},
    };
    for (const auto& r : refused) {
        // A refusal has two parts: no text is returned, and the error carries the code that is
        // checked next.
        EXPECT_EQ(spyr_settings_text_scaled(values, r.count, r.scale, r.separator, &error), nullptr) << r.what;
        EXPECT_EQ(spyr_error_code(error), r.code) << r.what;
    }
    spyr_error_free(error);
}

// A host opening a file makes the coil at the file's scale, from the one
// reading of its bytes, or at its own when the file keeps none.
TEST(SpyrSection, ACoilAtTheFilesScale) {
    const std::string setup = "[Setup]\nCoilAR=5\nTotalCoils=60\nWidthTop=16\nWidthBtm=16\n";
    const struct {
        const char* what;
        std::string text;
        // This is the scale the caller passes, used when the file has none or an unreadable one; 0
        // asks for model units.
        double fallback;
        double scale;  // the coil's
        bool fromFile;
        bool unreadableNote;
    } cases[] = {
        {"the file's", setup + "[Spyr]\nScale=16\n", 10, 16, true, false},
        {"none in the file", setup, 10, 10, false, false},
        {"none in the file, model units", setup, 0, 0, false, false},
        {"an unreadable one", setup + "[Spyr]\nScale=big\n", 10, 10, false, true},
    };
    TempDir dir;
    spyr_error* error = nullptr;
    // This coil is made at scale 0, in model units, and its sizes are the base against which every
    // case below is measured.
    Coil model(spyr_coil_generate_text(LoadPlugin().exec, setup.data(), setup.size(), 0, &error), &spyr_coil_free);
    ASSERT_TRUE(model) << spyr_error_message(error);
    const spyr_facts& unit = *spyr_coil_fact_values(model.get());
    for (const auto& c : cases) {
        const std::string path = dir.Write("coil.ini", c.text);
        // The same settings are generated once from memory and once from a path, and both coils go
        // through the same checks, so the two calls cannot drift apart.
        Coil fromText(
            spyr_coil_generate_text_file_scale(LoadPlugin().exec, c.text.data(), c.text.size(), c.fallback, &error),
            &spyr_coil_free);
        Coil fromPath(spyr_coil_generate_file_scale(LoadPlugin().exec, path.c_str(), c.fallback, &error),
                      &spyr_coil_free);
        ASSERT_TRUE(fromText && fromPath) << spyr_error_message(error);
        for (const spyr_coil* coil : {fromText.get(), fromPath.get()}) {
            const spyr_facts& f = *spyr_coil_fact_values(coil);
            EXPECT_EQ(f.scale, c.scale) << c.what;
            EXPECT_EQ(f.scale_from_file, c.fromFile ? 1 : 0) << c.what;
            // Scale 0 leaves the sizes in model units, so the expected factor is then 1. In the
            // first case the file's 16 wins over the fallback of 10, and the height must be 16
            // times the base.
            const double by = c.scale > 0 ? c.scale : 1;
            // Scaled sizes are the result of arithmetic and may differ in the last few bits, so
            // they are compared with a small tolerance, while the scale itself must match exactly.
            EXPECT_DOUBLE_EQ(f.max[2] - f.min[2], (unit.max[2] - unit.min[2]) * by) << c.what;
            EXPECT_DOUBLE_EQ(f.wire_top, unit.wire_top * by) << c.what;
            // The JSON facts must tell the same story as the struct, with a boolean where the
            // struct has 1 or 0.
            const Json facts = Json::parse(spyr_coil_facts(coil));
            EXPECT_EQ(facts["scaleFromFile"], c.fromFile) << c.what;
            EXPECT_EQ(facts["scale"], c.scale) << c.what;
            size_t n = 0;
            const spyr_finding* findings = spyr_coil_findings(coil, &n);
            // A coil can have other findings too, so the list is searched for this one by name and
            // its length is not checked.
            bool note = false;
            for (size_t i = 0; i < n; ++i)
                note = note || std::string(spyr_finding_name(findings[i].code)) == "unreadable-scale";
            EXPECT_EQ(note, c.unreadableNote) << c.what;
        }
    }
    // The plain calls keep the caller's scale whatever the file says.
    const std::string text = setup + "[Spyr]\nScale=16\n";
    Coil plain(spyr_coil_generate_text(LoadPlugin().exec, text.data(), text.size(), 10, &error), &spyr_coil_free);
    ASSERT_TRUE(plain);
    EXPECT_EQ(spyr_coil_fact_values(plain.get())->scale, 10);
    EXPECT_EQ(spyr_coil_fact_values(plain.get())->scale_from_file, 0);
    // The file's 16 is still reported among the settings that were read, even though the coil was
    // made at the caller's 10.
    EXPECT_EQ(Json::parse(spyr_coil_facts(plain.get()))["settings"]["scale"]["value"], 16);
    // A fallback that is no scale is refused as the plain calls refuse it.
    EXPECT_EQ(spyr_coil_generate_text_file_scale(LoadPlugin().exec, text.data(), text.size(), -1, &error), nullptr);
    EXPECT_EQ(spyr_error_code(error), SPYR_ERROR_SCALE);
    spyr_error_free(error);
}

}  // namespace
}  // namespace spyr_test
