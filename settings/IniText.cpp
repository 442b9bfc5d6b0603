#include "settings/IniText.h"

#include "settings/Utf.h"

namespace spyr {

IniEncoding DetectIniEncoding(std::string_view bytes) {
    auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (startsWith("\xFF\xFE")) return IniEncoding::Utf16Le;
    if (startsWith("\xFE\xFF")) return IniEncoding::Utf16Be;
    if (startsWith("\xEF\xBB\xBF")) return IniEncoding::Utf8WithMark;
    return IniEncoding::Utf8;
}

std::string_view DecodeIniText(std::string_view bytes, std::string& scratch) {
    const IniEncoding encoding = DetectIniEncoding(bytes);
    switch (encoding) {
        case IniEncoding::Utf16Le:
        case IniEncoding::Utf16Be:
            scratch.clear();
            if (!AppendUtf16BytesAsUtf8(bytes.substr(2), encoding == IniEncoding::Utf16Be, scratch)) {
                return {};
            }
            return scratch;
        case IniEncoding::Utf8WithMark:
            bytes.remove_prefix(3);
            break;
        case IniEncoding::Utf8:
            break;
    }
    return IsValidUtf8(bytes) ? bytes : std::string_view();
}

}  // namespace spyr
