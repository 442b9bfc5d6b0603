/*
 * Writes strings and doubles as JSON tokens, strings appended to the caller's buffer.
 */
#include "mesh/Json.h"

#include <cmath>
#include <cstdio>

namespace spyr_mesh {

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up don't fall below 0x20 where char is signed.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string JsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Seventeen significant digits read back as the same double.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace spyr_mesh
