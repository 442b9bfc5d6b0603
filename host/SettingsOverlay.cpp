#include "SettingsOverlay.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "settings/Utf.h"

namespace spyr_host {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Offset just past the line end of the first "[Setup]" header, or npos.
std::size_t AfterSetupHeader(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        std::size_t b = i, e = end;
        while (b < e && IsBlank(text[b])) ++b;
        while (e > b && IsBlank(text[e - 1])) --e;
        if (e - b >= 2 && text[b] == '[' && text[e - 1] == ']') {
            std::size_t nb = b + 1, ne = e - 1;
            while (nb < ne && IsBlank(text[nb])) ++nb;
            while (ne > nb && IsBlank(text[ne - 1])) --ne;
            if (ne - nb == 5 && ::strncasecmp(text.c_str() + nb, "setup", 5) == 0) {
                if (end < text.size() && text[end] == '\r') ++end;
                if (end < text.size() && text[end] == '\n') ++end;
                return end;
            }
        }
        i = end < text.size() ? end + 1 : end;
    }
    return std::string::npos;
}

}  // namespace

std::string ApplyOverrides(const std::string& original,
                           const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string text = original;
    if (text.size() >= 2 && (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)) {
        // Text that is not valid UTF-16 reads as empty to the plug-in too.
        text.clear();
        if (!spyr::AppendUtf16BytesAsUtf8(std::string_view(original).substr(2), original[0] == '\xFE', text)) {
            text.clear();
        }
    }
    std::string lines;
    for (const auto& kv : overrides) lines += kv.first + "=" + kv.second + "\n";
    std::size_t at = AfterSetupHeader(text);
    const bool endsOpen = !text.empty() && text.back() != '\n' && text.back() != '\r';
    if (at == std::string::npos) {
        if (endsOpen) text += "\n";
        return text + "[Setup]\n" + lines;
    }
    if (at == text.size() && endsOpen) {  // the header is the last line, without a line end
        text += "\n";
        at = text.size();
    }
    return text.insert(at, lines);
}

TempSettingsFile::~TempSettingsFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempSettingsFile::Create(const std::string& contents, std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/spyr-settings-XXXXXX";
    const int fd = ::mkstemp(&pattern[0]);
    if (fd < 0) {
        error = "cannot create a temporary settings file in " + pattern.substr(0, pattern.rfind('/'));
        return false;
    }
    path_ = pattern;
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            ::close(fd);
            error = "cannot write the temporary settings file " + path_;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        error = "cannot write the temporary settings file " + path_;
        return false;
    }
    return true;
}

}  // namespace spyr_host
