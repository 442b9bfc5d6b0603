// What the generator makes otherwise than the settings read, and what is
// wrong with the solid, as the C interface hands them out: each clamp and
// each value taken in another sense a finding with its key and numbers, a
// coarse helix, a tube that pinches through zero and a mesh in several
// parts; and every finding's words say the change that mends it, in
// millimetres where there is a scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {
namespace {

using Json = nlohmann::json;
using Coil = std::unique_ptr<spyr_coil, decltype(&spyr_coil_free)>;

// Generates a coil from settings text held in memory, with `setup` as the lines below the section
// header. A failure is recorded but does not stop the test: the null coil is still returned, so
// each caller asserts on it before use. The error's message is read only when the expectation
// fails, and before the error is freed.
Coil Made(const std::string& setup, double scale) {
    const std::string text = "[Setup]\n" + setup;
    spyr_error* error = nullptr;
    Coil coil(spyr_coil_generate_text(LoadPlugin().exec, text.data(), text.size(), scale, &error), &spyr_coil_free);
    EXPECT_TRUE(coil) << setup << ": " << spyr_error_message(error);
    spyr_error_free(error);
    return coil;
}

// A finding's number by its name.
double Value(const spyr_finding& f, const std::string& name) {
    for (size_t i = 0; i < 8; ++i) {
        if (name == spyr_finding_value_name(f.code, i)) return f.values[i];
    }
    // The recorded failure matters most where a case expects NaN: the NaN returned below would
    // satisfy that check, and a misspelt name would pass unnoticed.
    ADD_FAILURE() << spyr_finding_name(f.code) << " has no number " << name;
    return NAN;
}

// One finding a case must produce. It is compared in part: only the numbers listed in `values` are
// looked up, and `words` need only occur somewhere in the message.
struct Expected {
    const char* code;
    const char* key;  // "" for none
    std::vector<std::pair<const char*, double>> values;
    const char* words;  // in its message
};

// The findings of the new codes, in order; the older shape findings are
// other tests' business.
std::vector<const spyr_finding*> NewFindings(const spyr_coil* coil) {
    // A finding whose code is not listed here is dropped before the count is compared, so a case
    // may also raise other findings without failing.
    static const std::vector<std::string> codes = {"diameter-clamped", "height-clamped", "negative-turns",
                                                   "value-taken-as",   "helix-coarse",   "tube-pinches",
                                                   "several-parts"};
    size_t n = 0;
    const spyr_finding* f = spyr_coil_findings(coil, &n);
    std::vector<const spyr_finding*> found;
    for (size_t i = 0; i < n; ++i) {
        // Points into the array the coil handed out, so the coil has to outlive the result.
        if (std::find(codes.begin(), codes.end(), spyr_finding_name(f[i].code)) != codes.end()) found.push_back(&f[i]);
    }
    return found;
}

// Generates one coil per row and compares its findings twice: the C structs for code, key, kind
// and numbers, and the JSON facts for the message. The rows expect exactly the listed findings in
// the listed order, so a new finding under one of the filtered codes breaks the rows that raise
// it.
TEST(CoilFindings, EachClampAndEachValueTakenOtherwiseIsNamed) {
    // Marks a number that must be NaN, as the millimetre values are when the scale is 0.
    const double kNaN = NAN;
    // The expected clamps follow from the wire's width. A diameter is held to 254 less the width:
    // 234 for 20, 194 for 60, 154 for 100. A height stays half a width inside 0..255: 10 to 245
    // for width 20, 15 to 240 for width 30. Lengths in millimetres are the setting / 128 * scale,
    // so 300 at scale 10 is 23.4375, and a height moved from 3 to 10 shifts by 7 / 128 * 10 =
    // 0.5469.
    const struct {
        const char* what;
        // Some rows set a key only to keep a second finding away: width 30 would hold a diameter
        // to 224 and width 21 to 233, so those rows ask for a diameter of 200.
        const char* setup;
        double scale;
        // An empty list expects none of the filtered findings. A helix is coarse below six rows a
        // turn: 28 rows over 6 turns are 4.67, and the suggested CoilAR 5 gives 124 / 6 = 20.67. A
        // pinch lies where the width, going evenly from top to bottom, crosses zero: from -20 to
        // 20 that is 20 / 40 = 0.5 of the way down, from -20 to 30 it is 20 / 50 = 0.4.
        std::vector<Expected> findings;
    } cases[] = {
        {"the defaults: ends as far out as the wire allows", "", 10, {}},
        {"a helix too wide for its wire",
         "DemtTop=300\n",
         10,
         {{"diameter-clamped",
           "DemtTop",
           {{"asked", 300}, {"taken", 234}, {"width", 20}, {"askedMm", 23.4375}, {"takenMm", 18.28125}},
           "DemtTop 300 is taken as 234 (a mean coil diameter of 18.28 mm, not 23.44 mm)"}}},
        {"turned the other way, millimetres all the same",
         "DemtTop=300\nClockwize=-1\n",
         10,
         {{"diameter-clamped", "DemtTop", {{"askedMm", 23.4375}, {"takenMm", 18.28125}}, "not 23.44 mm"}}},
        {"in model units, no millimetres",
         "DemtBtm=250\nWidthBtm=60\n",
         0,
         {{"diameter-clamped",
           "DemtBtm",
           {{"asked", 250}, {"taken", 194}, {"width", 60}, {"askedMm", kNaN}, {"takenMm", kNaN}},
           "set DemtBtm to 194 or less"}}},
        {"a wider wire takes room from the default diameter",
         "WidthTop=100\n",
         10,
         {{"diameter-clamped", "DemtTop", {{"asked", 234}, {"taken", 154}}, "DemtTop 234 is taken as 154"}}},
        {"the top end above the wire's room",
         "ZPosTop=3\n",
         10,
         {{"height-clamped",
           "ZPosTop",
           {{"asked", 3}, {"taken", 10}, {"width", 20}, {"movedMm", 7 / 128.0 * 10}},
           "ZPosTop 3 is taken as 10, 0.5469 mm lower, so that the wire (WidthTop 20) stays inside: set ZPosTop "
           "between 10 and 245"}}},
        {"the top end below it",
         "ZPosTop=250\n",
         10,
         {{"height-clamped", "ZPosTop", {{"asked", 250}, {"taken", 245}}, "0.3906 mm higher"}}},
        {"the bottom end raised, the lower bound first",
         "ZPosBtm=4\nWidthBtm=30\nDemtBtm=200\n",
         0,
         {{"height-clamped", "ZPosBtm", {{"asked", 4}, {"taken", 15}, {"width", 30}}, "between 15 and 240"}}},
        {"ties to even: 21 leaves 10",
         "ZPosTop=9\nWidthTop=21\nDemtTop=200\n",
         0,
         {{"height-clamped", "ZPosTop", {{"taken", 10}}, "between 10 and 245"}}},
        {"negative turns",
         "TotalCoils=-30\n",
         0,
         {{"negative-turns",
           "TotalCoils",
           {{"asked", -3}, {"taken", 3}, {"arranged", 0}},
           "TotalCoils -30 winds the coil the other way round (3 turns): to ask for it plainly, set TotalCoils to 30 "
           "and Clockwize to -1"}}},
        {"a resolution outside the table",
         "CoilAR=9\n",
         0,
         {{"value-taken-as", "CoilAR", {{"asked", 9}, {"taken", 0}}, "CoilAR 9 is taken as 0 (33 \xC3\x97 33)"}}},
        {"a cross-section beyond the octagon",
         "ShapeNum=40\n",
         0,
         {{"value-taken-as", "ShapeNum", {{"asked", 40}, {"taken", 6}}, "taken as 6 (an octagon)"}}},
        {"a negative cross-section",
         "ShapeNum=-3\n",
         0,
         {{"value-taken-as", "ShapeNum", {{"asked", -3}, {"taken", 0}}, "taken as 0 (a circle)"}}},
        {"no turns are not negative ones", "TotalCoils=0\n", 0, {}},
        {"the first negative cross-section",
         "ShapeNum=-1\n",
         0,
         {{"value-taken-as", "ShapeNum", {{"asked", -1}, {"taken", 0}}, "taken as 0 (a circle)"}}},
        {"negative diameters",
         "DemtTop=-100\nDemtBtm=-100\n",
         0,
         {{"value-taken-as", "DemtTop", {{"asked", -100}, {"taken", 100}}, "the coil turned half a turn"},
          {"value-taken-as", "DemtBtm", {{"asked", -100}, {"taken", 100}}, "set DemtBtm to 100"}}},
        {"negative widths at both ends",
         "WidthTop=-20\nWidthBtm=-20\n",
         0,
         {{"value-taken-as", "WidthTop", {{"asked", -20}, {"taken", 20}}, "the wire turned half a turn"},
          {"value-taken-as", "WidthBtm", {{"asked", -20}, {"taken", 20}}, "set WidthBtm to 20"}}},
        // Zero has no sign to take otherwise; against a width of zero a
        // negative one does not pinch, it is turned.
        {"diameters of zero", "DemtTop=0\nDemtBtm=0\n", 0, {}},
        {"a negative width towards none",
         "WidthTop=-3\nWidthBtm=0\n",
         0,
         {{"value-taken-as", "WidthTop", {{"asked", -3}, {"taken", 3}}, "set WidthTop to 3"}}},
        {"six turns at 33 x 33: hexagons",
         "TotalCoils=60\n",
         0,
         {{"helix-coarse",
           "",
           {{"rowsPerTurn", 28 / 6.0},
            {"turns", 6},
            {"fewest", 6},
            {"suggested", 5},
            {"suggestedRowsPerTurn", 124 / 6.0}},
           "choose CoilAR 5 (9 \xC3\x97 129, 20.7 rows a turn)"}}},
        // 60 body steps: ten turns are six rows a turn, the fewest that are
        // not coarse; 10.1 turns are fewer.
        {"six rows a turn", "CoilAR=4\nTotalCoils=100\n", 0, {}},
        {"a hair under six rows a turn",
         "CoilAR=4\nTotalCoils=101\n",
         0,
         {{"helix-coarse", "", {{"rowsPerTurn", 60 / 10.1}, {"suggested", 5}}, "choose CoilAR 5"}}},
        // 9 x 129 is the finest round wire: nothing finer to suggest.
        {"coarse at the finest round wire",
         "CoilAR=5\nTotalCoils=210\n",
         0,
         {{"helix-coarse", "", {{"rowsPerTurn", 124 / 21.0}, {"suggested", -1}}, "choose fewer turns (TotalCoils)"}}},
        {"arranged rows: the rows a turn are the settings'",
         "ShapeArranged=1\nTotalCoils=40\n",
         0,
         {{"helix-coarse", "", {{"rowsPerTurn", 4}, {"suggested", -1}, {"arranged", 1}}, "raise TotalCoils"}}},
        {"the wire pinched through zero half way: two parts",
         "WidthTop=-20\n",
         10,
         {{"tube-pinches", "", {{"at", 0.5}, {"wireTop", -1.5625}, {"wireBtm", 1.5625}}, "-1.5625 mm at the top"},
          {"several-parts", "", {{"parts", 2}, {"pinches", 1}}, "the mesh is 2 separate parts"}}},
        {"pinched between rows: one part, twisted",
         "WidthTop=-20\nWidthBtm=30\nDemtBtm=200\n",
         0,
         {{"tube-pinches", "", {{"at", 0.4}}, "40% of the way down"}}},
    };
    for (const auto& c : cases) {
        const Coil coil = Made(c.setup, c.scale);
        ASSERT_TRUE(coil) << c.what;
        const Json facts = Json::parse(spyr_coil_facts(coil.get()));
        const std::vector<const spyr_finding*> found = NewFindings(coil.get());
        // Fatal, because the loop below uses one index for both lists. The dump shows all the
        // coil's findings, including those the filter dropped.
        ASSERT_EQ(found.size(), c.findings.size()) << c.what << ": " << facts["findings"].dump();
        for (size_t i = 0; i < found.size(); ++i) {
            const spyr_finding& f = *found[i];
            const Expected& e = c.findings[i];
            EXPECT_STREQ(spyr_finding_name(f.code), e.code) << c.what;
            const bool keyed = *e.key != '\0';
            // Checks only whether there is a key at all; which key it is comes out of the JSON
            // comparison below.
            EXPECT_EQ(f.key >= 0, keyed) << c.what;
            // The two codes about the finished solid are of kind "shape"; the others in the table
            // report a setting that was taken differently.
            EXPECT_STREQ(
                spyr_finding_kind(f.code),
                std::string(e.code) == "tube-pinches" || std::string(e.code) == "several-parts" ? "shape" : "taken")
                << c.what;
            for (const auto& [name, value] : e.values) {
                const double got = Value(f, name);
                // NaN compares unequal even to itself, so it needs a check of its own.
                if (std::isnan(value)) {
                    EXPECT_TRUE(std::isnan(got)) << c.what << ": " << name;
                } else {
                    // The tolerance is relative, one part in a million; an expected 0 therefore
                    // has to be met exactly.
                    EXPECT_NEAR(got, value, 1e-6 * std::fabs(value)) << c.what << ": " << name;
                }
            }
            // The JSON's finding of the same place: its key and its words.
            std::string message;
            for (const Json& j : facts["findings"]) {
                // The key is compared too because one coil can carry the same code twice, as with
                // DemtTop and DemtBtm both negative. If nothing matches, `message` stays empty and
                // the search for the words fails.
                if (j["code"] == e.code && (!keyed || j.value("key", "") == e.key)) message = j["message"];
            }
            EXPECT_NE(message.find(e.words), std::string::npos) << c.what << ": " << message;
        }
    }
}

// Where the setting makes the wire negative, the facts say so.
TEST(CoilFindings, TheWireKeepsTheSettingsSign) {
    // -20 / 128 * 10 is -1.5625, which a double holds exactly, so the values can be compared
    // without a tolerance. The sign must survive in all three places: the C struct, the JSON
    // number and the info text.
    const Coil coil = Made("WidthTop=-20\n", 10);
    ASSERT_TRUE(coil);
    const spyr_facts& f = *spyr_coil_fact_values(coil.get());
    EXPECT_EQ(f.wire_top, -1.5625);
    EXPECT_EQ(f.wire_btm, 1.5625);
    const Json facts = Json::parse(spyr_coil_facts(coil.get()));
    EXPECT_EQ(facts["spring"]["wireTop"], -1.5625);
    EXPECT_NE(facts["info"].get<std::string>().find("wire diameter: -1.5625 top, 1.5625 bottom"), std::string::npos);
}

// Each finding that asks for a change says which, in one line, with
// millimetres where there is a scale.
TEST(CoilFindings, EveryFindingSaysTheChangeThatMendsIt) {
    // Settings picked to raise many kinds of findings, several at once in the row that starts with
    // DemtTop=300. The rows with extreme scales try lengths at the edge of the number formats:
    // 1e-40 is below the smallest normal float, and 1e-308 is below the smallest normal double and
    // becomes zero as a float.
    const struct {
        const char* setup;
        double scale;
    } cases[] = {
        {"isCylinder=1\n", 10},
        {"ZPosTop=128\nZPosBtm=128\n", 10},
        {"TotalCoils=0\n", 10},
        {"DemtTop=0\nDemtBtm=0\n", 10},
        {"TotalCoils=125\nCoilAR=6\n", 10},
        {"TotalCoils=110\n", 10},
        {"TotalCoils=2000\n", 10},
        {"CoilAR=2\n", 10},
        {"WidthTop=0\nWidthBtm=0\n", 10},
        {"WidthTop=-20\n", 10},
        {"WidthTop=-20\nWidthBtm=30\n", 10},
        {"DemtTop=300\nZPosTop=3\nZPosBtm=250\nTotalCoils=-60\nCoilAR=9\nShapeNum=9\n", 10},
        {"DemtTop=-10\nWidthBtm=-5\nWidthTop=-5\n", 0},
        {"", 1e-40},
        {"", 1e-308},
        {"WidthTop=1\nWidthBtm=1\nDemtTop=100\nDemtBtm=100\n", 1e20},
    };
    // The openings of an instruction; a message passes when it contains at least one of them.
    const char* const mends[] = {"set ", "choose ", "make ", "lower ", "raise ", "give ", "write ", "keep "};
    int seen = 0;
    for (const auto& c : cases) {
        const Coil coil = Made(c.setup, c.scale);
        ASSERT_TRUE(coil) << c.setup;
        const Json facts = Json::parse(spyr_coil_facts(coil.get()));
        for (const Json& f : facts["findings"]) {
            const std::string kind = f["kind"], message = f["message"], code = f["code"];
            // These two are exempt from naming a change and are not counted in `seen`.
            if (kind == "settings" || code == "shape-in-model-units") continue;
            ++seen;
            EXPECT_EQ(message.find('\n'), std::string::npos) << code << ": one line";
            bool mended = false;
            for (const char* verb : mends) mended = mended || message.find(verb) != std::string::npos;
            EXPECT_TRUE(mended) << c.setup << code << ": " << message;
            // Lengths at a scale are millimetres.
            if (c.scale == 10 && (code == "turns-pass-through" || code == "tube-pinches")) {
                EXPECT_NE(message.find(" mm"), std::string::npos) << code << ": " << message;
            }
        }
        // Warnings must also fit on one line, but they need not name a change.
        for (const Json& w : facts["warnings"]) {
            EXPECT_EQ(w["message"].get<std::string>().find('\n'), std::string::npos) << w["message"];
        }
    }
    // Without this floor the test would pass with nothing checked if the coils stopped raising
    // findings.
    EXPECT_GT(seen, 20);
}

}  // namespace
}  // namespace spyr_test
