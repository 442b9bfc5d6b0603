#include "settings/SetupText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "settings/Separator.h"
#include "settings/ValueForms.h"

namespace spyr {

namespace {

// printf's text of `v`, `digits` significant digits or a whole number, with
// the decimal mark it writes (the process locale's, which may take several
// bytes) swapped for `separator`.
std::string Printed(double v, int digits, bool whole, std::string_view separator) {
    char buf[40];
    if (whole)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    std::string out;
    bool inMark = false;
    for (const char* c = buf; *c != '\0'; ++c) {
        const bool plain = (*c >= '0' && *c <= '9') || *c == '-' || *c == '+' || *c == 'e' || *c == 'E';
        if (plain)
            out += *c;
        else if (!inMark)
            out += separator;
        inMark = !plain;
    }
    return out;
}

bool ReadsBack(const std::string& text, std::string_view separator, double v) {
    double back;
    return ParseDecimal(text, separator, back) && back == v;
}

}  // namespace

bool UsableSeparator(std::string_view separator) { return CheckSeparator(separator) == SeparatorFault::None; }

// The shortest "%.*g" form that reads back to `v`; a whole number below
// 10^16 that it gives with an exponent ("4e+01") is written out ("40").
std::string WriteDecimal(double v, std::string_view separator, int fewestDigits) {
    if (!std::isfinite(v) || !UsableSeparator(separator)) return {};
    std::string best;
    for (int digits = fewestDigits < 1 || fewestDigits > 17 ? 1 : fewestDigits; digits <= 17; ++digits) {
        best = Printed(v, digits, false, separator);
        if (ReadsBack(best, separator, v)) break;
    }
    const std::size_t e = best.find_first_of("eE");
    const int exponent = e != std::string::npos ? std::atoi(best.c_str() + e + 1) : -1;
    if (exponent >= 0 && exponent <= 15) {
        std::string whole = Printed(v, 0, true, separator);
        if (ReadsBack(whole, separator, v)) return whole;
    }
    return best;
}

std::string WriteKeyValue(SetupKey key, double value, std::string_view separator) {
    if (!HoldsKeyValue(key, value)) return {};
    if (kSetupKeys[key].form == ValueForm::Decimal) return WriteDecimal(value, separator);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(value));
    return buf;
}

std::string WriteSetupText(const double (&values)[kSetupKeyCount], std::string_view separator) {
    std::string out = "[";
    out += kSetupSection;
    out += "]\n";
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const std::string value = WriteKeyValue(static_cast<SetupKey>(k), values[k], separator);
        if (value.empty()) return {};
        out += kSetupKeys[k].name;
        out += '=';
        out += value;
        out += '\n';
    }
    return out;
}

}  // namespace spyr
