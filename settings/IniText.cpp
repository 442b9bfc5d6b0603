#include "settings/IniText.h"

#include "settings/Utf.h"

namespace spyr {

IniEncoding DetectIniEncoding(TextView bytes) {
    if (bytes.StartsWith("\xFF\xFE")) return IniEncoding::Utf16Le;
    if (bytes.StartsWith("\xFE\xFF")) return IniEncoding::Utf16Be;
    if (bytes.StartsWith("\xEF\xBB\xBF")) return IniEncoding::Utf8WithMark;
    return IniEncoding::Utf8;
}

size_t IniMarkLength(IniEncoding encoding) {
    switch (encoding) {
        case IniEncoding::Utf16Le:
        case IniEncoding::Utf16Be: return 2;
        case IniEncoding::Utf8WithMark: return 3;
        case IniEncoding::Utf8: break;
    }
    return 0;
}

namespace {

bool IsUtf16(IniEncoding encoding) { return encoding == IniEncoding::Utf16Le || encoding == IniEncoding::Utf16Be; }

// The bytes after the mark, and whether they are UTF-16.
TextView Unmarked(TextView bytes, IniEncoding& encoding) {
    encoding = DetectIniEncoding(bytes);
    bytes.remove_prefix(IniMarkLength(encoding));
    return bytes;
}

}  // namespace

bool DecodeIniText(TextView bytes, Buffer& scratch, TextView& text) {
    IniEncoding encoding;
    bytes = Unmarked(bytes, encoding);
    text = TextView();
    if (!IsUtf16(encoding)) {
        if (IsValidUtf8(bytes)) text = bytes;
        return true;
    }
    // Each pair of bytes is at most three of UTF-8 (a surrogate pair, four
    // bytes, takes two pairs); one more, since malloc(0) may answer null.
    char* out = scratch.Allocate(bytes.size() / 2 * 3 + 1);
    if (out == nullptr) return false;
    const size_t length = Utf16BytesToUtf8(bytes, encoding == IniEncoding::Utf16Be, out);
    if (length != kNotUtf16) text = TextView(out, length);
    return true;
}

#ifndef SPYR_FREESTANDING
std::string_view DecodeIniText(TextView bytes, std::string& scratch) {
    IniEncoding encoding;
    bytes = Unmarked(bytes, encoding);
    if (IsUtf16(encoding)) {
        scratch.clear();
        if (!AppendUtf16BytesAsUtf8(bytes, encoding == IniEncoding::Utf16Be, scratch)) return {};
        return scratch;
    }
    return IsValidUtf8(bytes) ? std::string_view(bytes) : std::string_view();
}
#endif

}  // namespace spyr
