/*
 * Makes any bytes printable as one line. OneLine asks CharacterLength at each position whether a
 * whole UTF-8 character begins there, then copies it, or writes an escape for a control character
 * or a stray byte. Backslashes already in the text are copied as they are, so the result cannot be
 * reliably turned back.
 */
#include "host/Messages.h"

#include <cstdio>

namespace spyr_host {
namespace {

void Hex(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// not one (overlong forms and surrogates included).
std::size_t CharacterLength(std::string_view s, std::size_t at, unsigned& cp) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    std::size_t n;
    // The smallest code point that needs `n` bytes. E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as overlong.
    unsigned least;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1Fu, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0Fu, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // A character cut off by the end of the text is refused before any byte past it is read.
    if (at + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[at + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (d & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        unsigned cp = 0;
        const std::size_t n = CharacterLength(text, at, cp);
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (n == 0) {
            Hex(out, c);
            // Only one byte is passed over, since the next may begin a valid character: C3 41
            // gives \xC3 and then A.
            ++at;
            continue;
        }
        if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            Hex(out, c);
        } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0x85) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", cp);
            out += buf;
        } else {
            out.append(text.substr(at, n));
        }
        at += n;
    }
    return out;
}

}  // namespace spyr_host
