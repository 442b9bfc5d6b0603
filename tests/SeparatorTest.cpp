// Which text may be the decimal separator, and why the rest may not: each
// fault with real characters of its kind, the table's every bound, and the
// accepted ones through a whole settings file.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "settings/RegLoad.h"
#include "settings/Separator.h"
#include "settings/SeparatorTable.h"
#include "settings/SetupText.h"
#include "settings/ValueForms.h"

namespace spyr {
namespace {

// Checks which text is accepted as a decimal separator and what the refused ones are called. The
// samples in kCases drive two tests, one for the verdict and one that writes a number and reads it
// back, so a new sample is covered by both. A third test walks the bounds of kSeparatorRanges,
// using Utf8 to turn code points into the bytes that CheckSeparator takes. The last one pins the
// numbering, codes and phrases of the faults.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte carries the bits above the low six, and the next byte those six. U+066B
        // gives 0xC0 | 0x19 = D9 and 0x80 | 0x2B = AB, the bytes used in kCases.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+202F splits into 2, 0 and 0x2F and becomes E2 80 AF. Surrogates are not stopped here:
        // U+D800 would come out as ED A0 80, which is not UTF-8.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+1D7CE splits into 0, 0x1D, 0x1F and 0x0E and becomes F0 9D 9F 8E.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The samples also fix which fault wins where two could apply. A full stop with a combining accent
// is NotOneCharacter, though the accent alone is Combining. Tab, line feed and carriage return are
// Blank, not Control, and ASCII digits are PartOfNumber, while Digit is for those of other
// scripts. The text is a std::string so that NUL can be a sample of length one.
const struct {
    std::string text;
    SeparatorFault fault;
    const char* what;
} kCases[] = {
    {".", SeparatorFault::None, "full stop"},
    {",", SeparatorFault::None, "comma"},
    {"\xD9\xAB", SeparatorFault::None, "U+066B Arabic decimal separator, ps_AF's"},
    {"\xC2\xB7", SeparatorFault::None, "U+00B7 middle dot"},
    {"'", SeparatorFault::None, "apostrophe"},
    {"/", SeparatorFault::None, "solidus"},
    {"!", SeparatorFault::None, "U+0021, just past the blanks"},
    {"\xCD\xB0", SeparatorFault::None, "U+0370 Greek heta, just past the combining marks"},
    {"\xEE\x80\x80", SeparatorFault::None, "U+E000 private use, assigned"},
    {"\xF4\x8F\xBF\xBD", SeparatorFault::None, "U+10FFFD, the last private use, past the table's end"},
    {"", SeparatorFault::Empty, "nothing"},
    {"\xFF", SeparatorFault::NotUtf8, "a byte no UTF-8 has"},
    {"\xC3", SeparatorFault::NotUtf8, "a character cut short"},
    {"\xC0\xAE", SeparatorFault::NotUtf8, "'.' overlong"},
    {"\xED\xA0\x80", SeparatorFault::NotUtf8, "U+D800, a surrogate"},
    {"..", SeparatorFault::NotOneCharacter, "two full stops"},
    {".,", SeparatorFault::NotOneCharacter, "two marks"},
    {"\xD9\xAB\xD9\xAB", SeparatorFault::NotOneCharacter, "U+066B twice"},
    {".\xCC\x81", SeparatorFault::NotOneCharacter, "full stop and a combining acute"},
    {std::string(1, '\0'), SeparatorFault::Control, "NUL"},
    {"\x1F", SeparatorFault::Control, "U+001F unit separator"},
    {"\x7F", SeparatorFault::Control, "DEL"},
    {"\xC2\x85", SeparatorFault::Control, "U+0085 next line"},
    {" ", SeparatorFault::Blank, "space"},
    {"\t", SeparatorFault::Blank, "tab"},
    {"\n", SeparatorFault::Blank, "line feed"},
    {"\r", SeparatorFault::Blank, "carriage return"},
    {"\xC2\xA0", SeparatorFault::Blank, "U+00A0 no-break space"},
    {"\xE2\x80\xAF", SeparatorFault::Blank, "U+202F narrow no-break space"},
    {"\xE3\x80\x80", SeparatorFault::Blank, "U+3000 ideographic space"},
    {"\xE2\x80\xA8", SeparatorFault::Blank, "U+2028 line separator (Zl)"},
    {"\xE2\x80\xA9", SeparatorFault::Blank, "U+2029 paragraph separator (Zp)"},
    {"\xE2\x80\x8B", SeparatorFault::Format, "U+200B zero width space"},
    {"\xEF\xBB\xBF", SeparatorFault::Format, "U+FEFF byte-order mark"},
    {"\xC2\xAD", SeparatorFault::Format, "U+00AD soft hyphen"},
    {"\xE2\x80\x8E", SeparatorFault::Format, "U+200E left-to-right mark"},
    {"\xF3\xA0\x80\x81", SeparatorFault::Format, "U+E0001 language tag"},
    {"\xCC\x81", SeparatorFault::Combining, "U+0301 combining acute (Mn)"},
    {"\xCD\xAF", SeparatorFault::Combining, "U+036F, the last of its block"},
    {"\xEF\xB8\x8F", SeparatorFault::Combining, "U+FE0F variation selector (Mn)"},
    {"\xE0\xA4\xBE", SeparatorFault::Combining, "U+093E Devanagari vowel sign (Mc)"},
    {"\xE2\x83\x9D", SeparatorFault::Combining, "U+20DD enclosing circle (Me)"},
    {"\xD9\xA3", SeparatorFault::Digit, "U+0663 Arabic-Indic three"},
    {"\xEF\xBC\x91", SeparatorFault::Digit, "U+FF11 fullwidth one"},
    {"\xE0\xA5\xA7", SeparatorFault::Digit, "U+0967 Devanagari one"},
    {"\xF0\x9D\x9F\x8E", SeparatorFault::Digit, "U+1D7CE mathematical bold zero"},
    {"0", SeparatorFault::PartOfNumber, "ASCII zero"},
    {"5", SeparatorFault::PartOfNumber, "ASCII five"},
    {"9", SeparatorFault::PartOfNumber, "ASCII nine"},
    {"+", SeparatorFault::PartOfNumber, "plus sign"},
    {"-", SeparatorFault::PartOfNumber, "minus sign"},
    {"e", SeparatorFault::PartOfNumber, "exponent letter"},
    {"E", SeparatorFault::PartOfNumber, "exponent letter, upper case"},
    {"\xEF\xB7\x90", SeparatorFault::Noncharacter, "U+FDD0"},
    {"\xEF\xBF\xBE", SeparatorFault::Noncharacter, "U+FFFE"},
    {"\xF0\x9F\xBF\xBF", SeparatorFault::Noncharacter, "U+1FFFF"},
    {"\xF4\x8F\xBF\xBF", SeparatorFault::Noncharacter, "U+10FFFF, the last code point"},
    {"\xCD\xB8", SeparatorFault::Unassigned, "U+0378"},
    {"\xF1\x80\x80\x80", SeparatorFault::Unassigned, "U+40000, plane 4"},
};

TEST(Separator, EachFaultByItsCharacters) {
    for (const auto& c : kCases) {
        EXPECT_EQ(CheckSeparator(c.text), c.fault) << c.what << ": " << NameSeparatorFault(CheckSeparator(c.text)).code;
        // The yes-or-no answer must agree with the detailed one, or callers of the two would
        // disagree on the same text.
        EXPECT_EQ(UsableSeparator(c.text), c.fault == SeparatorFault::None) << c.what;
    }
}

// A number written with a separator reads back with it from a whole file,
// through the line rules; one refused is written as nothing at all.
TEST(Separator, AcceptedOnesReadBackFromAFileAndRefusedOnesWriteNothing) {
    for (const auto& c : kCases) {
        // 45.5 is exact in binary, so its digits are certain and only the separator varies.
        const std::string decimal = WriteDecimal(45.5, c.text);
        if (c.fault != SeparatorFault::None) {
            EXPECT_EQ(decimal, "") << c.what;
            // A refused separator has no written number to read back.
            continue;
        }
        EXPECT_EQ(decimal, "45" + c.text + "5") << c.what;
        // A sign, and an exponent beside the separator.
        for (const double tenths : {45.5, -2.5e-7}) {
            double values[kSetupKeyCount];
            // WriteSetupText takes a value for every key, so the others get their defaults and
            // only the coils change.
            for (int k = 0; k < kSetupKeyCount; ++k) values[k] = kSetupKeys[k].defaultValue;
            // This slot counts tenths of a coil: 45.5 here is 4.55 in the record.
            values[kTotalCoils] = tenths;
            const std::string file = WriteSetupText(values, c.text);
            ShapeSettingsRecord read{};
            SetDefaultSettings(read);
            // Stops here on failure, since the record would then still hold its defaults and the
            // comparison below would say nothing about the separator.
            ASSERT_TRUE(ApplySettingsText(file, c.text, read)) << c.what;
            // Divides in double and rounds to float once; dividing in float could differ in the
            // last bit, and the comparison is exact.
            EXPECT_EQ(read.TotalCoils, static_cast<float>(tenths / 10.0)) << c.what << "\n" << file;
        }
    }
}

// Both ends of every range of the table, and the code point past each end
// where no range follows at once; the faults found before the table (ASCII
// parts of numbers, noncharacters) take precedence there.
TEST(Separator, TheTableHoldsAtEveryBound) {
    // Gives the fault due for a code point, from what the table says of it. The two tests made
    // first mirror the order of precedence, so a bound that falls on an ASCII digit expects
    // PartOfNumber whatever its range holds.
    auto expected = [](char32_t c, SeparatorFault byTable) {
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E') return SeparatorFault::PartOfNumber;
        // The mask ignores the plane and the lowest bit, so it matches the last two code points of
        // each plane: 0x1FFFF & 0xFFFE is 0xFFFE, and so is 0xFFFE itself.
        if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return SeparatorFault::Noncharacter;
        return byTable;
    };
    const size_t count = sizeof kSeparatorRanges / sizeof kSeparatorRanges[0];
    for (size_t i = 0; i < count; ++i) {
        const SeparatorRange& r = kSeparatorRanges[i];
        EXPECT_EQ(CheckSeparator(Utf8(r.first)), expected(r.first, r.fault)) << std::hex << r.first;
        EXPECT_EQ(CheckSeparator(Utf8(r.last)), expected(r.last, r.fault)) << std::hex << r.last;
        const char32_t past = r.last + 1;
        // Relies on the table being in ascending order, so that only the next entry can begin
        // right after this one.
        const bool next = i + 1 < count && kSeparatorRanges[i + 1].first == past;
        // An adjoining range is checked at its own first bound, with its own fault. Past 0x10FFFF
        // there is no code point, and a surrogate has no valid UTF-8 form, so neither can be asked
        // about.
        if (next || past > 0x10FFFF || (past >= 0xD800 && past <= 0xDFFF)) continue;
        // The table lists only what is refused, so a code point in a gap must be accepted. kCases
        // has such a pair: U+036F is Combining and U+0370 is fine.
        EXPECT_EQ(CheckSeparator(Utf8(past)), expected(past, SeparatorFault::None)) << std::hex << past;
    }
}

// The codes are for machines and never change; the phrases read after "the
// separator is", one for each fault.
TEST(Separator, FaultsHaveStableCodesAndPhrases) {
    // Listed in the order of the enum's values, which the loop below relies on.
    const struct {
        SeparatorFault fault;
        const char* code;
    } codes[] = {
        {SeparatorFault::None, "none"},
        {SeparatorFault::Empty, "empty"},
        {SeparatorFault::NotUtf8, "not-utf8"},
        {SeparatorFault::NotOneCharacter, "not-one-character"},
        {SeparatorFault::Control, "control"},
        {SeparatorFault::Blank, "blank"},
        {SeparatorFault::Format, "format"},
        {SeparatorFault::Combining, "combining"},
        {SeparatorFault::Digit, "digit"},
        {SeparatorFault::PartOfNumber, "part-of-number"},
        {SeparatorFault::Noncharacter, "noncharacter"},
        {SeparatorFault::Unassigned, "unassigned"},
    };
    // A fault added at the end of the enum without an entry here fails at once.
    ASSERT_EQ(std::size(codes), static_cast<size_t>(kLastSeparatorFault) + 1);
    std::set<std::string> phrases;
    for (size_t i = 0; i < std::size(codes); ++i) {
        // With the count checked above, this shows that the values run from 0 without gaps, so
        // inserting a fault in the middle is noticed.
        EXPECT_EQ(static_cast<size_t>(codes[i].fault), i) << codes[i].code;
        const SeparatorFaultName name = NameSeparatorFault(codes[i].fault);
        EXPECT_STREQ(name.code, codes[i].code);
        EXPECT_NE(std::string(name.phrase), "") << name.code;
        // insert reports false for a phrase already in the set, so two faults cannot share one.
        EXPECT_TRUE(phrases.insert(name.phrase).second) << name.phrase;
    }
    // With twelve faults, 0 to 11, this asks for 12, the first value that names none. The answer
    // must be empty strings and not null pointers, which EXPECT_STREQ tells apart.
    const SeparatorFaultName none = NameSeparatorFault(static_cast<SeparatorFault>(std::size(codes)));
    EXPECT_STREQ(none.code, "");
    EXPECT_STREQ(none.phrase, "");
}

}  // namespace
}  // namespace spyr
