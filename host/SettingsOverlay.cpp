#include "SettingsOverlay.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "mesh/WriteAll.h"
#include "settings/SetupSection.h"

namespace spyr_host {

std::string ApplyOverrides(std::string_view text, const Overrides& overrides) {
    std::string lines;
    for (const auto& kv : overrides) lines += kv.first + "=" + kv.second + "\n";
    std::string out(text);
    const bool endsOpen = !out.empty() && out.back() != '\n' && out.back() != '\r';
    std::size_t at = spyr::SetupHeaderEnd(text);
    if (at == std::string_view::npos) {
        if (endsOpen) out += "\n";
        return out + "[Setup]\n" + lines;
    }
    if (at == out.size() && endsOpen) {  // the header is the last line, without a line end
        out += "\n";
        at = out.size();
    }
    return out.insert(at, lines);
}

TempSettingsFile::~TempSettingsFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempSettingsFile::Create(const std::string& contents, std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/spyr-settings-XXXXXX";
    const int fd = ::mkstemp(&pattern[0]);
    if (fd < 0) {
        error = "cannot create a temporary settings file in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                std::strerror(errno);
        return false;
    }
    path_ = pattern;
    const int failure = spyr_mesh::WriteAllAndClose(fd, contents.data(), contents.size());
    if (failure != 0) {
        error = "cannot write the temporary settings file " + path_ + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

}  // namespace spyr_host
