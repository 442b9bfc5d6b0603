/*
 * Turns a settings file's bytes into a table and answers typed look-ups from it. Open reads the
 * file and passes the bytes to Load, which decodes and parses them; the Read methods then find an
 * entry and convert its text on each call.
 */
#include "settings/IniFile.h"

#include <utility>

#include "settings/DecimalSeparator.h"
#include "settings/SettingsFile.h"
#include "settings/Utf.h"
#include "settings/ValueForms.h"

namespace spyr {

std::string_view DecodeIniText(std::string_view bytes, std::string& scratch) {
    auto startsWith = [&](const char* mark, std::size_t len) {
        return bytes.size() >= len && bytes.compare(0, len, mark, len) == 0;
    };
    if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
        const bool bigEndian = bytes[0] == '\xFE';
        scratch.clear();
        // The mark is cut off first: FF FE 41 00 leaves 41 00, low byte first, which becomes "A".
        if (!AppendUtf16BytesAsUtf8(bytes.substr(2), bigEndian, scratch)) return {};
        return scratch;
    }
    if (startsWith("\xEF\xBB\xBF", 3)) bytes.remove_prefix(3);
    return IsValidUtf8(bytes) ? bytes : std::string_view();
}

bool IniFile::Open(const std::string& path) {
    std::string bytes;
    const FileStatus status = ReadSettingsFile(path, bytes);
    // Returning before Load keeps whatever table an earlier load built.
    if (status == FileStatus::Unreadable) return false;
    Load(std::move(bytes));
    return true;
}

void IniFile::Load(std::string bytes) {
    bytes_ = std::move(bytes);
    // The decoded view points into bytes_ or, after UTF-16, transcoded_; both are members, so the
    // text outlives this call.
    table_.Parse(DecodeIniText(bytes_, transcoded_));
}

double IniFile::ReadDecimal(std::string_view section, std::string_view key, double fallback) const {
    double value;
    const std::string_view* text = table_.Find(section, key);
    // value is unset until ParseDecimal succeeds, so a missing key or malformed number gives the
    // fallback.
    return text != nullptr && ParseDecimal(*text, LocaleDecimalSeparator(), value) ? value : fallback;
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    std::int32_t value;
    const std::string_view* text = table_.Find(section, key);
    return text != nullptr && ParseInteger(*text, value) ? value : fallback;
}

bool IniFile::ReadFlag(std::string_view section, std::string_view key, bool fallback) const {
    bool value;
    const std::string_view* text = table_.Find(section, key);
    return text != nullptr && ParseFlag(*text, value) ? value : fallback;
}

}  // namespace spyr
