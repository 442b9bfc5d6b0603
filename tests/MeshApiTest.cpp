// The C face of the host side as a host in another language calls it: typed
// values as `spyr --set` gives them, values and scales written back, and
// arguments a careless caller may pass.
#include <gtest/gtest.h>

#include <limits>

#include "mesh/spyr_mesh.h"
#include "settings/SetupKeys.h"

namespace {

TEST(MeshApi, ReadsTypedValuesAsALineOfTheFileGivesThem) {
    const struct {
        int key;
        const char* text;
        const char* separator;
        const char* answer;
    } cases[] = {
        {spyr::kWidthTop, " 40\t", ".", R"({"readable":true,"value":40,"name":""})"},
        {spyr::kWidthTop, "$28", ".", R"({"readable":true,"value":40,"name":""})"},
        {spyr::kWidthTop, "-0x10", ".", R"({"readable":true,"value":-16,"name":""})"},
        {spyr::kTotalCoils, " 45,5 ", ",", R"({"readable":true,"value":45.5,"name":""})"},
        {spyr::kCoilAR, "6", ".", "{\"readable\":true,\"value\":6,\"name\":\"5 \xC3\x97 257\"}"},
        {spyr::kShapeNum, "x2", ".", R"({"readable":true,"value":2,"name":"square"})"},
        {spyr::kShapeRotated, "-1", ".", R"({"readable":true,"value":1,"name":""})"},
        // A line break would end the line; blanks that are not a line's are
        // part of the value.
        {spyr::kWidthTop, "4\n0", ".", R"({"readable":false})"},
        {spyr::kWidthTop, "40\r", ".", R"({"readable":false})"},
        {spyr::kWidthTop, "40\xC2\xA0", ".", R"({"readable":false})"},
        {spyr::kWidthTop, "", ".", R"({"readable":false})"},
        {spyr::kTotalCoils, "45.5", ",", R"({"readable":false})"},
        {spyr::kSetupKeyCount, "1", ".", R"({"readable":false})"},
        {-1, "1", ".", R"({"readable":false})"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(spyr_read_entry_value(c.key, c.text, c.separator), c.answer) << c.key << " '" << c.text << "'";
    }
    EXPECT_STREQ(spyr_read_entry_value(spyr::kWidthTop, nullptr, "."), R"({"readable":false})");
    EXPECT_STREQ(spyr_read_entry_value(spyr::kWidthTop, "40", nullptr), R"({"readable":false})");
    EXPECT_STREQ(spyr_read_value(spyr::kWidthTop, nullptr, "."), R"({"readable":false})");
    // spyr_read_value keeps reading the bare value, untrimmed.
    EXPECT_STREQ(spyr_read_value(spyr::kWidthTop, " 40", "."), R"({"readable":false})");
}

TEST(MeshApi, WritesValuesAndNumbersAsTheFileWritesThem) {
    EXPECT_STREQ(spyr_value_text(spyr::kTotalCoils, 45.5, ","), R"({"ok":true,"text":"45,5"})");
    EXPECT_STREQ(spyr_value_text(spyr::kTotalCoils, 40, "."), R"({"ok":true,"text":"40"})");
    EXPECT_STREQ(spyr_value_text(spyr::kWidthTop, -2147483648.0, "."), R"({"ok":true,"text":"-2147483648"})");
    EXPECT_STREQ(spyr_value_text(spyr::kWidthTop, 20.5, "."),
                 R"({"ok":false,"error":"the key cannot hold this value"})");
    EXPECT_STREQ(spyr_value_text(spyr::kSetupKeyCount, 1, "."),
                 R"({"ok":false,"error":"no such key or no separator"})");
    EXPECT_STREQ(spyr_value_text(spyr::kWidthTop, 1, nullptr), R"({"ok":false,"error":"no such key or no separator"})");

    EXPECT_STREQ(spyr_decimal_text(7.5, ","), R"({"ok":true,"text":"7,5"})");
    EXPECT_STREQ(spyr_decimal_text(1e300, "."), R"({"ok":true,"text":"1e+300"})");
    EXPECT_STREQ(spyr_decimal_text(std::numeric_limits<double>::infinity(), "."),
                 R"({"ok":false,"error":"the number is not finite"})");
}

TEST(MeshApi, ReadsAScaleAsSpyrsScaleOption) {
    const struct {
        const char* text;
        const char* separator;
        const char* answer;
    } cases[] = {
        {"10", ".", R"({"readable":true,"value":10})"},
        {"7,5", ",", R"({"readable":true,"value":7.5})"},
        {"2.5e1", ".", R"({"readable":true,"value":25})"},
        {"7,5", ".", R"({"readable":false})"},
        {"7.5", ",", R"({"readable":false})"},
        {"abc", ".", R"({"readable":false})"},
        {"-2", ".", R"({"readable":false})"},
        {"0", ".", R"({"readable":false})"},
        {"1e400", ".", R"({"readable":false})"},
        {"", ".", R"({"readable":false})"},
        {" 10", ".", R"({"readable":false})"},
    };
    for (const auto& c : cases) EXPECT_STREQ(spyr_read_scale(c.text, c.separator), c.answer) << c.text;
    EXPECT_STREQ(spyr_read_scale(nullptr, "."), R"({"readable":false})");
}

TEST(MeshApi, NamesTheSeparatorThePluginReadsWith) {
    // The tests run in the C locale.
    EXPECT_STREQ(spyr_decimal_separator(), ".");
}

}  // namespace
