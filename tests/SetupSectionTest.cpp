// The [Setup] scan on decoded text: what the loader parses, and what the
// --set overlay and the designer page see.
#include <gtest/gtest.h>

#include <string>

#include "settings/RegLoad.h"
#include "settings/SetupSection.h"

namespace spyr {
namespace {

TEST(SetupSectionScan, RawValuesAndHeaderEnd) {
    const struct {
        const char* what;
        std::string text;
        const char* coilAR;     // raw CoilAR text, or nullptr when not found
        std::size_t headerEnd;  // offset past the first [Setup] line, or npos
    } cases[] = {
        {"plain", "[Setup]\nCoilAR=3\n", "3", 8},
        {"CR LF header", "[Setup]\r\nCoilAR = 3 \r\n", "3", 9},
        {"lone CR header", "; x\r[setup]\rCoilAR=4\r", "4", 12},
        // Shorter than one 16-byte block after the header: the scanner's tail.
        {"lone CR in the last bytes", "[Setup]\rX=1\rCoilAR=4", "4", 8},
        {"header is the last line", "[A]\n[Setup]", nullptr, 11},
        {"no Setup", "[A]\nCoilAR=1\n", nullptr, std::string::npos},
        {"first section only", "[Setup]\n[Setup]\nCoilAR=1\n", nullptr, 8},
        {"first occurrence, unreadable", "[Setup]\nCoilAR=x\ncoilar=2\n", "x", 8},
        {"empty value found", "[Setup]\nCoilAR=\n", "", 8},
        {"value keeps inner '='", "[Setup]\nCoilAR=1=2\n", "1=2", 8},
        {"indented header", "  [ Setup ]  \nCoilAR=5", "5", 14},
    };
    for (const auto& c : cases) {
        SetupValues v;
        ReadSetupValues(c.text, v);
        EXPECT_EQ(v.found[kCoilAR], c.coilAR != nullptr) << c.what;
        if (c.coilAR != nullptr) {
            EXPECT_EQ(v.text[kCoilAR], c.coilAR) << c.what;
        }
        EXPECT_EQ(SetupHeaderEnd(c.text), c.headerEnd) << c.what;
    }
}

TEST(SetupSectionScan, SeparatorIsTheCallersChoice) {
    const std::string file = "[Setup]\nTotalCoils=45,5\nWidthTop=x\n";
    ShapeSettingsRecord comma{}, point{};
    SetDefaultSettings(comma);
    SetDefaultSettings(point);
    ApplySettingsFile(file, ",", comma);
    ApplySettingsFile(file, ".", point);
    EXPECT_EQ(comma.TotalCoils, static_cast<float>(45.5 / 10));
    EXPECT_EQ(point.TotalCoils, 4.0f) << "45,5 is unreadable with '.'";
    EXPECT_EQ(comma.WidthTop, 20);
}

}  // namespace
}  // namespace spyr
