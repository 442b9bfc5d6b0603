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

std::size_t IniMarkLength(IniEncoding encoding) {
    switch (encoding) {
        case IniEncoding::Utf16Le:
        case IniEncoding::Utf16Be: return 2;
        case IniEncoding::Utf8WithMark: return 3;
        case IniEncoding::Utf8: break;
    }
    return 0;
}

std::string_view DecodeIniText(std::string_view bytes, std::string& scratch) {
    const IniEncoding encoding = DetectIniEncoding(bytes);
    bytes.remove_prefix(IniMarkLength(encoding));
    if (encoding == IniEncoding::Utf16Le || encoding == IniEncoding::Utf16Be) {
        scratch.clear();
        if (!AppendUtf16BytesAsUtf8(bytes, encoding == IniEncoding::Utf16Be, scratch)) return {};
        return scratch;
    }
    return IsValidUtf8(bytes) ? bytes : std::string_view();
}

}  // namespace spyr
