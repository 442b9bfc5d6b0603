// A written settings file reads back to exactly the values it was written
// from, with either separator; values no key can hold write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "settings/SetupSection.h"
#include "settings/SetupText.h"

namespace spyr {
namespace {

void Defaults(double (&values)[kSetupKeyCount]) {
    for (int k = 0; k < kSetupKeyCount; ++k) values[k] = kSetupKeys[k].defaultValue;
}

TEST(SetupText, ReadsBackExactly) {
    const double decimals[] = {40, 45.5, 45.55, -25, 0.1, 1e-300, -0.0, 3.4028235e39, 123456789012345678.0};
    for (const char* separator : {".", ","}) {
        for (const double tenths : decimals) {
            double values[kSetupKeyCount];
            Defaults(values);
            values[kTotalCoils] = tenths;
            values[kWidthTop] = -2147483648.0;
            values[kWidthBtm] = 2147483647.0;
            values[kShapeArranged] = 1;
            const std::string text = WriteSetupText(values, separator);
            ASSERT_FALSE(text.empty()) << tenths;
            SetupValues found;
            ReadSetupValues(text, found);
            for (int k = 0; k < kSetupKeyCount; ++k) {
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
    EXPECT_NE(WriteSetupText(values, ",").find("\nTotalCoils=45,5\n"), std::string::npos);
    values[kTotalCoils] = 0.1;
    EXPECT_NE(WriteSetupText(values, ".").find("\nTotalCoils=0.1\n"), std::string::npos);
    EXPECT_EQ(WriteSetupText(values, ".").rfind("[Setup]\n", 0), 0u);
}

TEST(SetupText, ValuesNoKeyCanHoldWriteNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        SetupKey key;
        double value;
    } cases[] = {{kTotalCoils, std::nan("")},  {kTotalCoils, inf},       {kTotalCoils, 3.5e39},
                 {kWidthTop, 2147483648.0},    {kWidthTop, 20.5},        {kWidthTop, -inf},
                 {kCoilAR, std::nan("")},      {kShapeRotated, 2},       {kIsCylinder, -1}};
    for (const auto& c : cases) {
        double values[kSetupKeyCount];
        Defaults(values);
        values[c.key] = c.value;
        EXPECT_EQ(WriteSetupText(values, "."), "") << kSetupKeys[c.key].name << "=" << c.value;
    }
}

}  // namespace
}  // namespace spyr
