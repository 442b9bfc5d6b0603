#include "SettingsOverlay.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace spyr_host {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string FromUtf16(const std::string& bytes, bool bigEndian) {
    std::string out;
    const std::size_t n = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        return static_cast<std::uint32_t>(hi << 8 | lo);
    };
    for (std::size_t i = 1; i < n; ++i) {  // unit 0 is the byte-order mark
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else if (cp < 0x10000) {
            out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        }
    }
    return out;
}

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
        text = FromUtf16(original, text[0] == '\xFE');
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
