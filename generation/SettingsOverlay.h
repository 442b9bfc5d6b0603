// --set KEY=VALUE: the settings with the overrides in front of every other
// key of the first [Setup] section, so they win; the plug-in gets them as its
// private copy (generation/SettingsSnapshot). The user's file is only read, and
// read as the plug-in reads it.
#ifndef SPYR_GENERATION_SETTINGSOVERLAY_H
#define SPYR_GENERATION_SETTINGSOVERLAY_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spyr_generation {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// `text` is the settings file's text as the plug-in decodes it
// (spyr::DecodeIniText: empty for text that is not valid in its encoding).
// The result is UTF-8; without a [Setup] section one is added at the end.
std::string ApplyOverrides(std::string_view text, const Overrides& overrides);

}  // namespace spyr_generation

#endif
