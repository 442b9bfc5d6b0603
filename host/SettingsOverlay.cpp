/*
 * Builds the settings text with the overrides put in, and keeps a temporary file holding such
 * text. ApplyOverrides only works on strings; TempSettingsFile writes its contents to disk and
 * owns the file until it is destroyed, so the object must outlive every use of path().
 */
#include "SettingsOverlay.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mesh/WriteAll.h"
#include "settings/SetupSection.h"
#include "settings/Utf.h"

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
    // With D=3 as the override, "[Setup]\nD=2\n" becomes "[Setup]\nD=3\nD=2\n".
    return out.insert(at, lines);
}

TempSettingsFile::~TempSettingsFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempSettingsFile::Create(const std::string& contents, std::string& error, std::string& note) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = "/tmp";
    if (tmpdir != nullptr && *tmpdir != 0) {
        if (spyr::IsValidUtf8(tmpdir))
            dir = tmpdir;
        else
            note = "TMPDIR is not UTF-8, which the plug-in cannot be given; the settings copy goes to /tmp";
    }
    // Named before the file exists, so that nothing made escapes removal.
    path_ = dir + "/spyr-settings-XXXXXX";
    // mkstemp replaces the six X's in path_ itself, so path_ then holds the real name.
    const int fd = ::mkstemp(&path_[0]);
    if (fd < 0) {
        // Saved first, since later calls may change errno. Clearing path_ keeps the destructor
        // from unlinking a file that was never created.
        const int failure = errno;
        path_.clear();
        error = "cannot create a temporary settings file in " + dir + ": " + std::strerror(failure);
        return false;
    }
    const int failure = spyr_mesh::WriteAllAndClose(fd, contents.data(), contents.size());
    // path_ stays set here, so the destructor still removes the partly written file.
    if (failure != 0) {
        error = "cannot write the temporary settings file " + path_ + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

}  // namespace spyr_host
