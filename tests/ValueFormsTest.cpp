/*
 * Runs texts of settings through ParseInteger, ParseFlag and ParseDecimal and holds the answers
 * against tables of expected ones. A parser returns whether it can read the text and hands the
 * value back through a reference; after a refusal the value is not looked at. Doubles are compared
 * for equality, not closeness, because decimals must be correctly rounded. Two tests add texts of
 * up to thousands of digits, in which a digit far beyond a double's precision may or may not
 * decide the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "settings/ValueForms.h"

namespace spyr {
namespace {

// `value` counts only where `readable` is true; the 0 in refused rows is a filler.
struct IntegerCase {
    const char* text;
    bool readable;
    std::int32_t value;
};

TEST(ValueForms, Integer) {
    // Hexadecimal may fill all 32 bits and is then taken as two's complement, so $FFFFFFFF is -1,
    // while decimal must fit the signed range: 2147483648 is refused although $80000000 is read. A
    // sign goes before the hexadecimal prefix, not after it, and nothing may follow the digits.
    const IntegerCase cases[] = {
        {"40", true, 40},
        {"+40", true, 40},
        {"-40", true, -40},
        {"0", true, 0},
        {"007", true, 7},
        {"0x28", true, 40},
        {"0X28", true, 40},
        {"$28", true, 40},
        {"x28", true, 40},
        {"X28", true, 40},
        {"$ff", true, 255},
        {"-0x10", true, -16},
        {"+$10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"-$80000000", true, INT32_MIN},  // negating INT32_MIN wraps
        {"$7FFFFFFF", true, INT32_MAX},
        {"$000000000028", true, 40},  // leading zeros do not count towards 32 bits
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"$100000000", false, 0},
        {"40.0", false, 0},
        {"40 ; wide", false, 0},
        {"4 0", false, 0},
        {"\"40\"", false, 0},
        {"+-40", false, 0},
        {"--40", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"x", false, 0},
        {"$-28", false, 0},
        {"$2G", false, 0},
        {"40x", false, 0},
        {"1e2", false, 0},
        {"true", false, 0},
        {"\xD9\xA1", false, 0},  // a non-ASCII digit
    };
    for (const IntegerCase& c : cases) {
        // No row expects 12345, so a parser that answers true without storing a number fails the
        // comparison below.
        std::int32_t value = 12345;
        EXPECT_EQ(ParseInteger(c.text, value), c.readable) << '"' << c.text << '"';
        if (c.readable) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(ValueForms, Flag) {
    // A flag is an integer in the forms above, true unless it is 0; words are refused. 0x100 is
    // 256, whose low byte is 0: cut to eight bits it would wrongly come out false.
    const struct {
        const char* text;
        bool readable;
        bool value;
    } cases[] = {
        {"1", true, true},     {"2", true, true},     {"-1", true, true},     {"0", true, false},
        {"$0", true, false},   {"0x100", true, true}, {"true", false, false}, {"false", false, false},
        {"yes", false, false}, {"no", false, false},  {"", false, false},     {"1.0", false, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so that a value left unwritten shows.
        bool value = !c.value;
        EXPECT_EQ(ParseFlag(c.text, value), c.readable) << '"' << c.text << '"';
        if (c.readable) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

struct DecimalCase {
    const char* text;
    const char* separator;
    bool readable;
    double value;
};

TEST(ValueForms, Decimal) {
    // Too small and too large are treated differently: 1e-400 is read as 0, 1e309 is refused. The
    // exponents of twenty nines do not fit 64 bits, yet must end the same two ways. The last text
    // is split into two literals because a 5 straight after \xAB would be taken as one more
    // hexadecimal digit.
    const DecimalCase cases[] = {
        {"45", ".", true, 45.0},
        {"4", ".", true, 4.0},
        {"-25", ".", true, -25.0},
        {"+25", ".", true, 25.0},
        {"3e1", ".", true, 30.0},
        {"3E+1", ".", true, 30.0},
        {"45e-1", ".", true, 4.5},
        {"45.5", ".", true, 45.5},
        {"45.", ".", true, 45.0},
        {".5", ".", true, 0.5},
        {"-.5e1", ".", true, -5.0},
        {"0.1", ".", true, 0.1},
        {"000.000100", ".", true, 0.0001},
        {"123456789012345678901234567890", ".", true, 123456789012345678901234567890.0},
        {"0.30000000000000004", ".", true, 0.30000000000000004},
        // 15 significant digits are exact as a double; 16 may not be, and
        // this one then rounds twice.
        {"997398.626299764", ".", true, 997398.626299764},
        {"997398.6262997639", ".", true, 997398.6262997639},
        {"2.2250738585072011e-308", ".", true, 2.2250738585072011e-308},
        {"1e-400", ".", true, 0.0},
        {"1e-99999999999999999999", ".", true, 0.0},
        {"0e99999999999999", ".", true, 0.0},
        {"1.7976931348623157e308", ".", true, 1.7976931348623157e308},
        {"1e309", ".", false, 0},  // not finite
        {"1e99999999999999999999", ".", false, 0},
        {"45,5", ",", true, 45.5},
        {"45.5", ",", false, 0},
        {"45,5", ".", false, 0},
        {",5", ",", true, 0.5},
        {"1,000.5", ".", false, 0},  // no thousands separators
        {"4.5.1", ".", false, 0},
        {".", ".", false, 0},
        {"", ".", false, 0},
        {"-", ".", false, 0},
        {"e5", ".", false, 0},
        {"5e", ".", false, 0},
        {"5e+", ".", false, 0},
        {"5 ", ".", false, 0},
        {"abc", ".", false, 0},
        {"inf", ".", false, 0},
        {"nan", ".", false, 0},
        {"0x10", ".", false, 0},
        {"\"45\"", ".", false, 0},
        {"45d", ".", false, 0},
        {"4\xD9\xAB"
         "5",
         "\xD9\xAB", true, 4.5},  // a multi-byte separator
    };
    for (const DecimalCase& c : cases) {
        double value = -1234.5;
        EXPECT_EQ(ParseDecimal(c.text, c.separator, value), c.readable)
            << '"' << c.text << "\" with '" << c.separator << "'";
        if (c.readable) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
    // -0.0 == 0.0 holds, so equality alone would not notice a lost sign; signbit does.
    double negativeZero = 1.0;
    ASSERT_TRUE(ParseDecimal("-0.0", ".", negativeZero));
    EXPECT_TRUE(negativeZero == 0.0 && std::signbit(negativeZero));
}

// In both texts the excess is less than half the gap to the next double, so the nearest one stays:
// 1e-16 against a half gap of 2^-53, about 1.11e-16, above 1.
TEST(ValueForms, DecimalWithThousandsOfDigitsIsCorrectlyRounded) {
    // 0.1 followed by many zeros and a final 1 is just above 0.1: the tail
    // must still be taken into account for the rounding.
    const std::string text = "0.1" + std::string(5000, '0') + "1";
    double value = 0;
    ASSERT_TRUE(ParseDecimal(text, ".", value));
    EXPECT_EQ(value, 0.1);
    const std::string half = "1." + std::string(15, '0') + "1";  // 1 + 1e-16 rounds to 1
    ASSERT_TRUE(ParseDecimal(half, ".", value));
    EXPECT_EQ(value, 1.0);
}

TEST(ValueForms, DecimalTieDecidedFarBeyondItsLeadingDigits) {
    // 1 + 2^-53, exactly halfway between 1 and the next double: a tie, to
    // the even 1; any non-zero digit after it, however far, rounds up.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
    const double above = 1.0000000000000002;  // 1 + 2^-52
    // Zeros after the tie change nothing, but a 1 behind 900 of them does, so digits cannot be
    // dropped at a fixed length. The last row is the same number a decimal place lower: "0.1" and
    // the digits after "1.", brought back by e1.
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {halfway, 1.0},
        {halfway + std::string(900, '0'), 1.0},
        {halfway + std::string(900, '0') + "1", above},
        {halfway + std::string(5000, '0') + "1e0", above},
        {"0.1" + halfway.substr(2) + std::string(2000, '0') + "7e1", above},
    };
    for (const auto& c : cases) {
        double value = 0;
        // Reports the length, as the text itself may run to thousands of digits.
        ASSERT_TRUE(ParseDecimal(c.text, ".", value)) << c.text.size() << " characters";
        EXPECT_EQ(value, c.value) << c.text.size() << " characters";
    }
}

}  // namespace
}  // namespace spyr
