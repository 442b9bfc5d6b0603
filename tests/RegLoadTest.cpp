// The settings loader over real files: reading rules, look-up rules and the
// loader's defaults, each case a small file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "TempDir.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniText.h"
#include "settings/RegLoad.h"
#include "settings/SetupText.h"
#include "settings/ShapeSettings.h"

namespace spyr {
namespace {

using spyr_test::TempDir;

// Writes small settings texts into a temporary directory, loads them through RegLoad and compares
// the global ShapeSettings record with an expected one. Expectations start from Defaults() and
// change only where a case says so, so a setting that is wrongly read, or wrongly ignored, shows
// up as a mismatch. LoadBytes does the loading for the tables of cases, while the last two tests
// reach the loader more directly. ShapeSettings is shared by the tests, so it has to be cleared
// before a load and read before the next one.
ShapeSettingsRecord Defaults() {
    ShapeSettingsRecord s{};
    SetDefaultSettings(s);
    return s;
}

// Compares with exact equality, TotalCoils included, so an expected fraction must be rounded to
// float just as the loader rounds it. A field added to the record needs a line here, or a
// difference in it goes unnoticed. The checks do not stop at the first mismatch, so one run lists
// each field that differs.
void ExpectSameSettings(const ShapeSettingsRecord& a, const ShapeSettingsRecord& b, const std::string& what) {
    EXPECT_EQ(a.TotalCoils, b.TotalCoils) << what;
    EXPECT_EQ(a.WidthTop, b.WidthTop) << what;
    EXPECT_EQ(a.WidthBtm, b.WidthBtm) << what;
    EXPECT_EQ(a.ZPosTop, b.ZPosTop) << what;
    EXPECT_EQ(a.ZPosBtm, b.ZPosBtm) << what;
    EXPECT_EQ(a.DemtTop, b.DemtTop) << what;
    EXPECT_EQ(a.DemtBtm, b.DemtBtm) << what;
    EXPECT_EQ(a.Clockwize, b.Clockwize) << what;
    EXPECT_EQ(a.CoilAR, b.CoilAR) << what;
    EXPECT_EQ(a.ShapeNum, b.ShapeNum) << what;
    EXPECT_EQ(a.ShapeRotated, b.ShapeRotated) << what;
    EXPECT_EQ(a.ShapeCrystallized, b.ShapeCrystallized) << what;
    EXPECT_EQ(a.ShapeArranged, b.ShapeArranged) << what;
    EXPECT_EQ(a.isCylinder, b.isCylinder) << what;
}

// Loads `bytes` as a settings file and returns what the loader made of it.
ShapeSettingsRecord LoadBytes(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", bytes);
    // Clears what an earlier case left behind; otherwise a load that stored nothing could pass on
    // old values.
    ShapeSettings = ShapeSettingsRecord{};
    // Loaded is expected even for text that is invalid or holds no known key, so cases can differ
    // only in the record.
    EXPECT_EQ(RegLoad(path.c_str()), LoadStatus::Loaded);
    EXPECT_EQ(spyr_test::ReadBytes(path), bytes) << "the settings file must stay as it was";
    // Returned by value, so a result kept by the caller, such as the reference record of the
    // encodings test, survives later loads.
    return ShapeSettings;
}

// The text is a std::string because some cases are joined with the locale's separator and one
// holds a NUL. That one passes its length, 8 for the header line, 11 for WidthTop=43 and 2 for the
// NUL and line feed, 21 in all, since a plain literal would end at the NUL.
struct LoaderCase {
    const char* name;
    std::string text;
    std::function<void(ShapeSettingsRecord&)> expect;  // applied to the defaults
};

// TotalCoils is stored in the file in tenths, so 45 loads as 4.5 and 4 as 0.4. A value that cannot
// be read leaves the default, and an unreadable first key still hides a later good one.
TEST(SettingsLoader, ReadingAndLookUpRules) {
    const std::string sep(LocaleDecimalSeparator());
    // The fraction is read with the locale's own separator, so the pair is worked out at run time.
    // Where the locale uses a full stop, 45.5 loads as 4.55 and 45,5 leaves the default; where it
    // uses a comma, the roles swap.
    const std::string other = sep == "." ? "," : ".";
    const LoaderCase cases[] = {
        {"empty file", "", [](ShapeSettingsRecord&) {}},
        {"width leaves diameter", "[Setup]\nWidthTop=60\n", [](auto& s) { s.WidthTop = 60; }},
        {"coils 45", "[Setup]\nTotalCoils=45\n", [](auto& s) { s.TotalCoils = 4.5f; }},
        {"coils 4", "[Setup]\nTotalCoils=4\n", [](auto& s) { s.TotalCoils = 0.4f; }},
        {"coils -25", "[Setup]\nTotalCoils=-25\n", [](auto& s) { s.TotalCoils = -2.5f; }},
        {"coils 3e1", "[Setup]\nTotalCoils=3e1\n", [](auto& s) { s.TotalCoils = 3.0f; }},
        {"coils abc", "[Setup]\nTotalCoils=abc\n", [](auto&) {}},
        {"coils 0", "[Setup]\nTotalCoils=0\n", [](auto& s) { s.TotalCoils = 0.0f; }},
        {"coils locale separator", "[Setup]\nTotalCoils=45" + sep + "5\n",
         [](auto& s) { s.TotalCoils = static_cast<float>(45.5 / 10); }},
        {"coils other separator", "[Setup]\nTotalCoils=45" + other + "5\n", [](auto&) {}},
        {"coils beyond float", "[Setup]\nTotalCoils=1e300\n", [](auto&) {}},
        {"coils beyond double", "[Setup]\nTotalCoils=1e400\n", [](auto&) {}},
        {"case-insensitive", "[SETUP]\ntotalcoils=30\n", [](auto& s) { s.TotalCoils = 3.0f; }},
        {"case folds at both ends of the alphabet", "[Setup]\nzpostop=100\ncoilar=4\n",
         [](auto& s) {
             // The z of one key and the a of the other are the outermost letters, where a case
             // fold with a bound off by one would miss the key.
             s.ZPosTop = 100;
             s.CoilAR = 4;
         }},
        {"blanks and tabs", "[ \tSetup  ]\n \t WidthTop \t=\t 40 \t\n", [](auto& s) { s.WidthTop = 40; }},
        {"control characters trimmed", "\x01[Setup]\x02\n\x03WidthTop=40\x1F\x7F\n", [](auto&) {}},
        {"trailing control characters", "[Setup]\x1F\nWidthTop=40\x01\x02\n", [](auto& s) { s.WidthTop = 40; }},
        {"trailing comment", "[Setup]\nWidthTop=40 ; wide\n", [](auto&) {}},
        {"comment line", "[Setup]\n; WidthTop=40\n", [](auto&) {}},
        {"indented comment", "[Setup]\n   ;WidthTop=40\n", [](auto&) {}},
        {"first key wins", "[Setup]\nWidthTop=30\nWidthTop=50\n", [](auto& s) { s.WidthTop = 30; }},
        {"first key wins across case", "[Setup]\nwidthtop=30\nWIDTHTOP=50\n", [](auto& s) { s.WidthTop = 30; }},
        {"unreadable first key still wins", "[Setup]\nWidthTop=x\nWidthTop=50\n", [](auto&) {}},
        {"first section wins", "[Setup]\nWidthTop=30\n[Setup]\nWidthBtm=50\n", [](auto& s) { s.WidthTop = 30; }},
        {"empty first section wins", "[Setup]\n[Other]\nWidthTop=40\n[setup]\nWidthTop=50\n", [](auto&) {}},
        {"above first header", "WidthTop=50\n[Setup]\n", [](auto&) {}},
        {"other section", "[Other]\nWidthTop=50\n", [](auto&) {}},
        {"section with trailing comment", "[Setup] ; main\nWidthTop=40\n", [](auto&) {}},
        {"header closes nothing", "[Setup]\n[Setup ; x\nWidthTop=40\n", [](auto& s) { s.WidthTop = 40; }},
        {"empty section name", "[]\nWidthTop=40\n[Setup]\nWidthBtm=41\n", [](auto& s) { s.WidthBtm = 41; }},
        {"an empty header ends the section", "[Setup]\nWidthTop=40\n[]\nWidthBtm=41\n",
         [](auto& s) { s.WidthTop = 40; }},
        {"a lone bracket", "[Setup]\n[\nWidthTop=40\n", [](auto& s) { s.WidthTop = 40; }},
        {"quoted", "[Setup]\nWidthTop=\"40\"\n", [](auto&) {}},
        {"no equals", "[Setup]\nWidthTop 40\n", [](auto&) {}},
        {"second equals in value", "[Setup]\nWidthTop==40\n", [](auto&) {}},
        {"key with inner blank", "[Setup]\nWidth Top=40\n", [](auto&) {}},
        {"empty value", "[Setup]\nWidthTop=\nWidthBtm=   \n", [](auto&) {}},
        {"integer forms",
         "[Setup]\nWidthTop=0x28\nWidthBtm=$28\nZPosTop=+40\nZPosBtm=-0x10\nDemtTop=$FFFFFFFF\n"
         "DemtBtm=2147483648\nClockwize=-2147483648\nCoilAR=40.0\n",
         [](auto& s) {
             // 0x28 and $28 are both hexadecimal, 2 * 16 + 8 = 40.
             s.WidthTop = 40;
             s.WidthBtm = 40;
             s.ZPosTop = 40;
             s.ZPosBtm = -16;
             // Eight hexadecimal digits fill all 32 bits, so $FFFFFFFF wraps to -1. Decimal
             // 2147483648 is one past the largest int32 and does not wrap: DemtBtm keeps its
             // default. So does CoilAR, as 40.0 is not an integer form.
             s.DemtTop = -1;
             s.Clockwize = INT32_MIN;
         }},
        {"out of range stored as read", "[Setup]\nWidthTop=-5\nCoilAR=9\nShapeNum=40\nTotalCoils=0\nClockwize=5\n",
         [](auto& s) {
             // Nothing is clamped on loading, so code that uses the record cannot take its values
             // to be in range.
             s.WidthTop = -5;
             s.CoilAR = 9;
             s.ShapeNum = 40;
             s.TotalCoils = 0.0f;
             s.Clockwize = 5;
         }},
        {"flags", "[Setup]\nShapeRotated=1\nShapeCrystallized=2\nShapeArranged=-1\nisCylinder=0\n",
         [](auto& s) {
             // A flag is read as an integer and any nonzero value sets it, 2 and -1 included.
             // isCylinder=0 needs no line because it equals the default. The words true and yes in
             // the next case are not integers and change nothing.
             s.ShapeRotated = true;
             s.ShapeCrystallized = true;
             s.ShapeArranged = true;
         }},
        {"flag words", "[Setup]\nShapeRotated=true\nShapeCrystallized=yes\n", [](auto&) {}},
        {"every key",
         "[Setup]\nTotalCoils=55\nWidthTop=30\nWidthBtm=14\nZPosTop=12\nZPosBtm=240\nDemtTop=200\n"
         "DemtBtm=120\nClockwize=-1\nCoilAR=4\nShapeNum=6\nShapeRotated=1\nShapeCrystallized=1\n"
         "ShapeArranged=1\nisCylinder=1\n",
         [](auto& s) {
             // The file sets the same fourteen settings that ExpectSameSettings compares. Its nine
             // integer values all differ, so two of those keys stored in each other's fields would
             // show.
             s.TotalCoils = 5.5f;
             s.WidthTop = 30;
             s.WidthBtm = 14;
             s.ZPosTop = 12;
             s.ZPosBtm = 240;
             s.DemtTop = 200;
             s.DemtBtm = 120;
             s.Clockwize = -1;
             s.CoilAR = 4;
             s.ShapeNum = 6;
             s.ShapeRotated = s.ShapeCrystallized = s.ShapeArranged = s.isCylinder = true;
         }},
        {"non-ASCII text around", "; Größe ☃\n[Größe]\nWidthTop=1\n[Setup]\nWidthTop=41\n",
         [](auto& s) { s.WidthTop = 41; }},
        {"no final line end", "[Setup]\nWidthTop=42", [](auto& s) { s.WidthTop = 42; }},
        {"NUL is a blank at the ends", std::string("[Setup]\nWidthTop=43\0\n", 21), [](auto& s) { s.WidthTop = 43; }},
    };
    for (const LoaderCase& c : cases) {
        // Built afresh for each case, so one case's changes cannot reach the next.
        ShapeSettingsRecord expected = Defaults();
        c.expect(expected);
        ExpectSameSettings(LoadBytes(c.text), expected, c.name);
    }
}

// Widens each byte to one 16-bit unit with a zero high byte: W, 0x57, becomes 57 00 in
// little-endian order and 00 57 in big-endian. This is right for ASCII only, as a multi-byte UTF-8
// character would come out as several wrong ones.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    // The byte-order mark is needed: without it the same text sets nothing, as the last case of
    // InvalidTextReadsAsEmpty shows.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

// The search resumes after the inserted text, so turning "\n" into "\r\n" does not find the new
// line feed again and loop for ever. `from` must not be empty, as an empty string is found at
// every position.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
        s.replace(at, from.size(), to);
    }
    return s;
}

TEST(SettingsLoader, EncodingsAndLineEndsReadTheSame) {
    const std::string text = spyr_test::ReadBytes(SPYR_FIXTURES "/typical.ini");
    // Empty text would load as the defaults in each variant and agree with itself, proving
    // nothing.
    ASSERT_FALSE(text.empty());
    const ShapeSettingsRecord reference = LoadBytes(text);
    ASSERT_EQ(reference.ShapeNum, 6);  // the fixture really was read
    ASSERT_EQ(reference.Clockwize, -1);

    std::string mixed;
    const char* ends[] = {"\r\n", "\n", "\r"};
    int k = 0;
    for (char c : text) {
        // The line ends rotate through CR LF, LF and CR. A lone CR is followed in turn by CR LF,
        // never by a bare LF, so an empty line after it cannot merge with it into a single CR LF.
        if (c == '\n')
            mixed += ends[k++ % 3];
        else
            mixed.push_back(c);
    }
    const struct {
        const char* name;
        std::string bytes;
    } variants[] = {
        {"UTF-8 BOM", "\xEF\xBB\xBF" + text},
        {"UTF-16LE", Utf16(text, false)},
        {"UTF-16BE", Utf16(text, true)},
        {"CR LF", ReplaceAll(text, "\n", "\r\n")},
        {"CR", ReplaceAll(text, "\n", "\r")},
        {"mixed", mixed},
        {"UTF-16LE CR LF", Utf16(ReplaceAll(text, "\n", "\r\n"), false)},
    };
    for (const auto& v : variants) ExpectSameSettings(LoadBytes(v.bytes), reference, v.name);
}

// One bad sequence spoils the whole file, even inside a comment or after keys that were already
// complete: WidthTop=40 must not take effect.
TEST(SettingsLoader, InvalidTextReadsAsEmpty) {
    // The width here has to differ from the default, or a file that was read could not be told
    // from one that was refused.
    const std::string body = "[Setup]\nWidthTop=40\n";
    // The lone surrogate is given with its length because its first byte is NUL; 00 D8, low byte
    // first, is U+D800.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"stray continuation byte in a comment", "; \x80\n" + body},
        {"overlong slash", body + "; \xC0\xAF\n"},
        {"overlong three bytes", body + "; \xE0\x80\xAF\n"},
        {"UTF-16 surrogate in UTF-8", body + "; \xED\xA0\x80\n"},
        {"above U+10FFFF", body + "; \xF4\x90\x80\x80\n"},
        {"byte FF", body + "\xFF"},
        {"truncated at end", body + "; \xE2\x82"},
        {"invalid after UTF-8 BOM", "\xEF\xBB\xBF" + body + "\xC3"},
        {"UTF-16 lone surrogate", Utf16(body, false) + std::string("\x00\xD8", 2)},
        {"UTF-16 odd byte", Utf16(body, true) + "x"},
        {"UTF-16 without BOM", Utf16(body, false).substr(2)},
    };
    for (const auto& c : cases) ExpectSameSettings(LoadBytes(c.bytes), Defaults(), c.name);
}

TEST(SettingsLoader, NoFileGivesDefaultsAndCreatesNothing) {
    TempDir dir;
    const std::string missing = dir.File("absent.ini");
    // In turn: no name at all, a missing file in an existing directory, a directory, and a path
    // that runs through a missing name.
    const std::string paths[] = {"", missing, dir.path(), missing + "/sub.ini"};
    for (const std::string& path : paths) {
        ShapeSettings = ShapeSettingsRecord{};
        EXPECT_EQ(RegLoad(path.c_str()), LoadStatus::Loaded) << path;
        ExpectSameSettings(ShapeSettings, Defaults(), "no file at '" + path + "'");
    }
    ShapeSettings = ShapeSettingsRecord{};
    // Kept out of the loop because a std::string cannot hold a null pointer.
    EXPECT_EQ(RegLoad(nullptr), LoadStatus::Loaded);
    ExpectSameSettings(ShapeSettings, Defaults(), "null path");
    EXPECT_NE(::access(missing.c_str(), F_OK), 0) << "a missing file stays missing";
}

// The defaults are the key table's: a file that writes them loads to the
// same record, and the helix leaves room for the default tube.
TEST(SettingsLoader, DefaultsAreTheKeyTables) {
    // One slot for each key, in the order of kSetupKeys.
    double values[kSetupKeyCount];
    for (int k = 0; k < kSetupKeyCount; ++k) values[k] = kSetupKeys[k].defaultValue;
    ShapeSettingsRecord written{};
    SetDefaultSettings(written);
    written.WidthTop = written.DemtTop = -7;  // so that the file, not these, must give the defaults
    // Writing and reading name the same separator outright, so the result does not depend on the
    // locale.
    ApplySettingsFile(WriteSetupText(values, "."), ".", written);
    ExpectSameSettings(written, Defaults(), "a file of the defaults");
    // A default width of 60 would need a diameter of 194. The sum is kept by the defaults only:
    // loading WidthTop alone does not adjust DemtTop.
    EXPECT_EQ(Defaults().DemtTop, 254 - Defaults().WidthTop);
    EXPECT_EQ(Defaults().DemtBtm, 254 - Defaults().WidthBtm);
}

}  // namespace
}  // namespace spyr
