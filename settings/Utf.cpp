/*
 * Converts between UTF-16 and UTF-8 and checks UTF-8, refusing malformed input instead of
 * replacing it. Both UTF-16 sources, code units and raw bytes, go through one loop that fetches
 * units by a callback and joins surrogate pairs before encoding. The pointer functions write into
 * a buffer the caller has sized for the worst case, while the string versions grow the string to
 * that size and then trim it. The way back to UTF-16 validates the whole text first and then
 * decodes without further checks.
 */
#include "settings/Utf.h"

namespace spyr {
namespace {

// The lead byte's top bits tell the length and each later byte carries six bits: 0x20AC becomes E2
// 82 AC. Surrogates are not filtered here, so the caller must have paired or refused them.
char* PutCodePoint(uint32_t cp, char* out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Shared by every UTF-16 source: `unit(i)` yields code unit i of `count`.
// A unit takes at most three bytes (a pair, four for two units).
template <typename UnitAt>
size_t TranscodeUtf16(size_t count, UnitAt unit, char* out) {
    char* const begin = out;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = unit(i);
        if (u < 0xD800 || u > 0xDFFF) {
            out = PutCodePoint(u, out);
            continue;
        }
        // A low surrogate that comes first, or a high one as the last unit, has no partner.
        if (u > 0xDBFF || i + 1 == count) return kNotUtf16;
        const uint32_t low = unit(i + 1);
        if (low < 0xDC00 || low > 0xDFFF) return kNotUtf16;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        out = PutCodePoint(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
    }
    return static_cast<size_t>(out - begin);
}

// Length of the well-formed sequence that starts with lead byte p[0], or 0.
size_t SequenceLength(const unsigned char* p, size_t available) {
    const unsigned c = p[0];
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;  // overlong
        else if (c == 0xED)
            hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;  // overlong
        else if (c == 0xF4)
            hi = 0x8F;  // above U+10FFFF
    } else {
        // 80..BF cannot lead, C0 and C1 could only start overlong forms, and F5 upwards would pass
        // U+10FFFF.
        return 0;
    }
    // The length test comes first, so that p[1] is not read past the end.
    if (available < len || p[1] < lo || p[1] > hi) return 0;
    for (size_t k = 2; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    return len;
}

}  // namespace

bool IsValidUtf8(TextView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    size_t i = 0;
    while (i < n) {
        // Settings files are nearly all ASCII: 32 bytes a step while they are.
        while (n - i >= 32) {
            // Copied out because p + i need not be aligned for 64-bit loads.
            uint64_t w[4];
            __builtin_memcpy(w, p + i, sizeof w);
            if (((w[0] | w[1] | w[2] | w[3]) & kHigh) != 0) break;
            i += 32;
        }
        // After a non-ASCII byte, a block of 32 goes byte by byte before the fast loop is tried
        // again. A sequence may run past `stop` but not past `n`, so `n - i` cannot wrap.
        const size_t stop = n - i >= 32 ? i + 32 : n;
        while (i < stop) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            const size_t len = SequenceLength(p + i, n - i);
            if (len == 0) return false;
            i += len;
        }
    }
    return true;
}

size_t Utf16ToUtf8(const uint16_t* units, size_t count, char* out) {
    return TranscodeUtf16(
        count, [&](size_t i) { return static_cast<uint32_t>(units[i]); }, out);
}

size_t Utf16BytesToUtf8(TextView bytes, bool bigEndian, char* out) {
    if (bytes.size() % 2 != 0) return kNotUtf16;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t high = bigEndian ? 0 : 1;
    return TranscodeUtf16(
        bytes.size() / 2, [&](size_t i) { return static_cast<uint32_t>(p[2 * i + high] << 8 | p[2 * i + (1 - high)]); },
        out);
}

#ifndef SPYR_FREESTANDING

namespace {

// Room for the longest form, transcoded, then cut to what it took.
template <typename Transcode>
bool AppendTranscoded(size_t room, Transcode transcode, std::string& out) {
    const size_t old = out.size();
    out.resize(old + room);
    const size_t length = transcode(&out[0] + old);
    // The string keeps its enlarged size here, so a caller must discard it.
    if (length == kNotUtf16) return false;
    out.resize(old + length);
    return true;
}

}  // namespace

bool AppendUtf16AsUtf8(const uint16_t* units, size_t count, std::string& out) {
    return AppendTranscoded(
        3 * count, [&](char* into) { return Utf16ToUtf8(units, count, into); }, out);
}

bool AppendUtf16BytesAsUtf8(TextView bytes, bool bigEndian, std::string& out) {
    return AppendTranscoded(
        bytes.size() / 2 * 3, [&](char* into) { return Utf16BytesToUtf8(bytes, bigEndian, into); }, out);
}

bool AppendUtf8AsUtf16(TextView utf8, std::vector<uint16_t>& out) {
    if (!IsValidUtf8(utf8)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned c = p[i];
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Drops the lead byte's length bits: E2 & 0x0F leaves 2, which 82 and AC then extend to
        // 0x20AC.
        uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
        for (size_t k = 1; k < len; ++k) cp = cp << 6 | (p[i + k] & 0x3Fu);
        if (cp >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower
            // ten, 0x200, give DE00.
            out.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
    return true;
}

#endif

}  // namespace spyr
