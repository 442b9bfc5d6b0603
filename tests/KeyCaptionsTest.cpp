// The keys' captions: the host side's words and ranges for each key, kept
// out of the plug-in.
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "settings/KeyCaptions.h"
#include "settings/SetupKeys.h"

namespace spyr {
namespace {

// The plug-in reads keys and never shows them: none of their words may be
// in the built file, while their names must. Each is looked for as the C
// string a literal leaves (debug information holds names such as
// "integerField", which are no caption).
TEST(KeyCaptions, NoneIsInTheBuiltPlugin) {
    const std::string plugin = spyr_test::ReadBytes(SPYR_PLUGIN_PATH);
    ASSERT_GT(plugin.size(), 1000u) << SPYR_PLUGIN_PATH;
    const auto carries = [&plugin](std::string_view text) {
        return plugin.find(std::string(text) + '\0') != std::string::npos;
    };
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const KeyCaption& caption = CaptionOf(static_cast<SetupKey>(k));
        EXPECT_TRUE(carries(kSetupKeys[k].name)) << kSetupKeys[k].name;
        for (std::string_view text : {caption.label, caption.help, FormName(kSetupKeys[k].form)}) {
            EXPECT_FALSE(carries(text)) << "the plug-in carries \"" << text << "\"";
        }
    }
}

// A slider opens on the key's default and stays within what its form holds.
TEST(KeyCaptions, SliderRangesHoldTheDefaults) {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const SetupKeySpec& key = kSetupKeys[k];
        const KeyCaption& caption = CaptionOf(static_cast<SetupKey>(k));
        EXPECT_LT(caption.sliderMin, caption.sliderMax) << key.name;
        EXPECT_LE(caption.sliderMin, key.defaultValue) << key.name;
        EXPECT_GE(caption.sliderMax, key.defaultValue) << key.name;
        EXPECT_TRUE(HoldsKeyValue(static_cast<SetupKey>(k), caption.sliderMin)) << key.name;
        EXPECT_TRUE(HoldsKeyValue(static_cast<SetupKey>(k), caption.sliderMax)) << key.name;
        EXPECT_FALSE(caption.label.empty() || caption.help.empty()) << key.name;
    }
}

}  // namespace
}  // namespace spyr
