// --set KEY=VALUE: a private copy of the settings with the overrides in
// front of every other key of the first [Setup] section, so they win. The
// user's file is only read, and read as the plug-in reads it.
#ifndef SPYR_HOST_SETTINGSOVERLAY_H
#define SPYR_HOST_SETTINGSOVERLAY_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spyr_host {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// `text` is the settings file's text as the plug-in decodes it
// (spyr::DecodeIniText: empty for text that is not valid in its encoding).
// The result is UTF-8; without a [Setup] section one is added at the end.
std::string ApplyOverrides(std::string_view text, const Overrides& overrides);

// A temporary file that is removed when this goes out of scope. It goes to
// TMPDIR, or to /tmp when TMPDIR is unset, empty or not UTF-8 (the plug-in
// takes UTF-16 paths); `note` then says why, if it was set.
class TempSettingsFile {
public:
    TempSettingsFile() = default;
    ~TempSettingsFile();
    TempSettingsFile(const TempSettingsFile&) = delete;
    TempSettingsFile& operator=(const TempSettingsFile&) = delete;
    bool Create(const std::string& contents, std::string& error, std::string& note);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace spyr_host

#endif
