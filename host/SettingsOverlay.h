// --set KEY=VALUE: a private copy of the settings with the overrides in
// front of every other key of the first [Setup] section, so they win. The
// user's file is only read.
#ifndef SPYR_HOST_SETTINGSOVERLAY_H
#define SPYR_HOST_SETTINGSOVERLAY_H

#include <string>
#include <utility>
#include <vector>

namespace spyr_host {

// The settings text with `overrides` applied: UTF-16 text (with its byte-
// order mark) becomes UTF-8 first; without a [Setup] section one is added.
std::string ApplyOverrides(const std::string& original,
                           const std::vector<std::pair<std::string, std::string>>& overrides);

// A temporary file that is removed when this goes out of scope.
class TempSettingsFile {
public:
    TempSettingsFile() = default;
    ~TempSettingsFile();
    TempSettingsFile(const TempSettingsFile&) = delete;
    TempSettingsFile& operator=(const TempSettingsFile&) = delete;
    bool Create(const std::string& contents, std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace spyr_host

#endif
