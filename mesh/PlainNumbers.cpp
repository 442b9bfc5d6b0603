#include "mesh/PlainNumbers.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace spyr_mesh {
namespace {

// PlainFloat searches with printf and strtof, which agree on the locale's
// mark; printf writes the locale's decimal mark, which may take several bytes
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

// Printed and read in the process's locale, which agree on the mark.
bool ReadsBack(const char* printed, float v) {
    char* end = nullptr;
    const float back = std::strtof(printed, &end);
    return *end == '\0' && back == v && std::signbit(back) == std::signbit(v);
}

}  // namespace

// fmt writes printf's forms without asking the locale.
std::string PlainG(double v, int digits) { return fmt::format("{:.{}g}", v, digits); }

std::string PlainFixed(double v, int decimals) { return fmt::format("{:.{}f}", v, decimals); }

std::string PlainFloat(float v) {
    // A decimal of FLT_DIG digits comes back unchanged from a float, so
    // where fewer digits read back as `v`, FLT_DIG of them print the same
    // number (%g drops the zeros); subnormal floats hold fewer digits and
    // start from one. Nine always read back, printf's digits being correctly
    // rounded.
    const bool subnormal = std::fabs(v) < FLT_MIN;
    int twos = 0;
    const bool powerOfTwo = !subnormal && std::fabs(std::frexp(v, &twos)) == 0.5f;
    char buf[64];
    for (int digits = subnormal ? 1 : FLT_DIG; digits < 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (ReadsBack(buf, v)) return WithPoint(buf);
        // Floats lie twice as close below a power of two as above it: the
        // nearest decimal may fall short below while the next one up, further
        // away, still reads back.
        if (powerOfTwo) {
            std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
            const long tens = std::strtol(std::strchr(buf, 'e') + 1, nullptr, 10);
            const double next =
                std::strtod(buf, nullptr) + std::copysign(std::pow(10.0, static_cast<double>(tens - digits + 1)), v);
            std::snprintf(buf, sizeof buf, "%.*g", digits, next);
            if (ReadsBack(buf, v)) return WithPoint(buf);
        }
    }
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return WithPoint(buf);
}

}  // namespace spyr_mesh
