// A written settings file reads back to exactly the values it was written
// from, with either separator; values no key can hold write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "settings/SetupSection.h"
#include "settings/SetupText.h"
#include "settings/ValueForms.h"

namespace spyr {
namespace {

// The tests run the settings writer and reader against each other. An array with one double per
// key is filled with the defaults, changed at a few keys and written as a whole, and the text must
// read back to equal numbers. Values that a key cannot hold must give an empty text instead. The
// arrays start uninitialised, so the defaults have to be filled in before a test sets its own
// keys. The last test takes the single-value writers alone.
void Defaults(double (&values)[kSetupKeyCount]) {
    for (int k = 0; k < kSetupKeyCount; ++k) values[k] = kSetupKeys[k].defaultValue;
}

TEST(SetupText, ReadsBackExactly) {
    // The largest exponent here is a limit: the record keeps a tenth of TotalCoils as a float, and
    // 3.4028235e39 / 10 still fits one.
    const double decimals[] = {40, 45.5, 45.55, -25, 0.1, 1e-300, -0.0, 3.4028235e39, 123456789012345678.0};
    for (const char* separator : {".", ","}) {
        for (const double tenths : decimals) {
            double values[kSetupKeyCount];
            Defaults(values);
            values[kTotalCoils] = tenths;
            // These two are the ends of the 32-bit integer range; 2147483648, one past the upper
            // end, is refused in a later test.
            values[kWidthTop] = -2147483648.0;
            values[kWidthBtm] = 2147483647.0;
            values[kShapeArranged] = 1;
            const std::string text = WriteSetupText(values, separator);
            ASSERT_FALSE(text.empty()) << tenths;
            SetupValues found;
            ReadSetupValues(text, found);
            for (int k = 0; k < kSetupKeyCount; ++k) {
                // NaN equals nothing, so a reader that returned true without storing a value would
                // still fail the comparison below.
                double back = std::nan("");
                ASSERT_TRUE(found.found[k]) << kSetupKeys[k].name;
                EXPECT_TRUE(ReadKeyValue(static_cast<SetupKey>(k), found.text[k], separator, back))
                    << kSetupKeys[k].name << "=" << found.text[k];
                EXPECT_EQ(back, values[k]) << kSetupKeys[k].name << " with '" << separator << "'";
            }
        }
    }
}

TEST(SetupText, ShortestDigitsAndTheChosenSeparator) {
    double values[kSetupKeyCount];
    Defaults(values);
    values[kTotalCoils] = 45.5;
    // The line breaks on both sides pin the whole line, so extra digits such as 45,50 would not
    // match.
    EXPECT_NE(WriteSetupText(values, ",").find("\nTotalCoils=45,5\n"), std::string::npos);
    values[kTotalCoils] = 0.1;
    EXPECT_NE(WriteSetupText(values, ".").find("\nTotalCoils=0.1\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks the first
    // line of the text.
    EXPECT_EQ(WriteSetupText(values, ".").rfind("[Setup]\n", 0), 0u);
}

TEST(SetupText, ValuesNoKeyCanHoldWriteNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        SetupKey key;
        double value;
    } cases[] = {{kTotalCoils, std::nan("")}, {kTotalCoils, inf}, {kTotalCoils, 3.5e39},
                 {kWidthTop, 2147483648.0},   {kWidthTop, 20.5},  {kWidthTop, -inf},
                 {kCoilAR, std::nan("")},     {kShapeRotated, 2}, {kIsCylinder, -1}};
    // Only one key is spoiled per case, so one bad value must empty the whole text. For
    // TotalCoils, 3.5e39 / 10 is beyond a float.
    for (const auto& c : cases) {
        double values[kSetupKeyCount];
        Defaults(values);
        values[c.key] = c.value;
        EXPECT_EQ(WriteSetupText(values, "."), "") << kSetupKeys[c.key].name << "=" << c.value;
    }
}

// One value alone, as the designer shows it in a field: integers in the
// integer form even where a shorter decimal would read back, any finite
// double for the plain decimal writer.
TEST(SetupText, OneValueReadsBackByItsForm) {
    EXPECT_EQ(WriteKeyValue(kWidthTop, 1e9, "."), "1000000000");
    EXPECT_EQ(WriteKeyValue(kWidthTop, -2147483648.0, "."), "-2147483648");
    EXPECT_EQ(WriteKeyValue(kTotalCoils, 45.5, ","), "45,5");
    EXPECT_EQ(WriteKeyValue(kShapeRotated, 1, "."), "1");
    EXPECT_EQ(WriteKeyValue(kWidthTop, 20.5, "."), "");
    EXPECT_EQ(WriteKeyValue(kTotalCoils, 3.5e39, "."), "");

    // WriteDecimal has no key's range to respect: 1e300 is written here, while WriteKeyValue
    // refuses 3.5e39 for TotalCoils.
    const double decimals[] = {7.5, 1e300, -1.7976931348623157e308, 5e-324, 0.1, 1e9};
    for (const char* separator : {".", ","}) {
        for (const double v : decimals) {
            const std::string text = WriteDecimal(v, separator);
            double back = std::nan("");
            EXPECT_TRUE(ParseDecimal(text, separator, back)) << text;
            EXPECT_EQ(back, v) << text;
        }
    }
    // Whole numbers as people write them, up to 16 digits; exponents beyond.
    const struct {
        double value;
        const char* text;
    } forms[] = {{7.5, "7,5"},    {10, "10"},         {40, "40"},         {-1e15, "-1000000000000000"},
                 {1e16, "1e+16"}, {0.0001, "0,0001"}, {1e-300, "1e-300"}, {3.4028235e39, "3,4028235e+39"}};
    for (const auto& f : forms) EXPECT_EQ(WriteDecimal(f.value, ","), f.text);
    EXPECT_EQ(WriteDecimal(std::numeric_limits<double>::infinity(), "."), "");
    EXPECT_EQ(WriteDecimal(std::nan(""), "."), "");
}

}  // namespace
}  // namespace spyr
