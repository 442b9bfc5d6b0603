#include "mesh/PlainNumbers.h"

#include <cstdio>

namespace spyr_mesh {
namespace {

// printf writes the locale's decimal mark, which may take several bytes
// ("٫" is two): the one run of bytes that are no part of a number's own
// alphabet becomes ".".
std::string WithPoint(const char* printed) {
    std::string out;
    bool inMark = false;
    for (const char* c = printed; *c != '\0'; ++c) {
        const bool own = (*c >= '0' && *c <= '9') || *c == '-' || *c == '+' || *c == 'e' || *c == 'E' ||
                         (*c >= 'a' && *c <= 'z');  // "inf", "nan"
        if (own) {
            out += *c;
        } else if (!inMark) {
            out += '.';
        }
        inMark = !own;
    }
    return out;
}

}  // namespace

std::string PlainG(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return WithPoint(buf);
}

std::string PlainFixed(double v, int decimals) {
    // Room for the largest double written out in full.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return WithPoint(buf);
}

}  // namespace spyr_mesh
