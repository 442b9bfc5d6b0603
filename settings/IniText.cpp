#include "settings/IniText.h"

#include "settings/Utf.h"

namespace spyr {

std::string_view DecodeIniText(std::string_view bytes, std::string& scratch) {
    auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes[0] == '\xFE';
        scratch.clear();
        if (!AppendUtf16BytesAsUtf8(bytes.substr(2), bigEndian, scratch)) return {};
        return scratch;
    }
    if (startsWith("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return IsValidUtf8(bytes) ? bytes : std::string_view();
}

}  // namespace spyr
