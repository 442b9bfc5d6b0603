#include "settings/SetupText.h"

#include <cstdio>

#include "settings/ValueForms.h"

namespace spyr {
namespace {

// The shortest "%.*g" form that reads back to `v` with ParseDecimal. printf
// writes the process locale's radix; it is swapped for `separator`.
std::string DecimalText(double v, std::string_view separator) {
    std::string best;
    for (int digits = 1; digits <= 17; ++digits) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        best.clear();
        for (const char* c = buf; *c != '\0'; ++c) {
            const bool plain = (*c >= '0' && *c <= '9') || *c == '-' || *c == '+' || *c == 'e' || *c == 'E';
            if (plain) best += *c;
            else best += separator;
        }
        double back;
        if (ParseDecimal(best, separator, back) && back == v) break;
    }
    return best;
}

}  // namespace

std::string WriteSetupText(const double (&values)[kSetupKeyCount], std::string_view separator) {
    std::string out = "[";
    out += kSetupSection;
    out += "]\n";
    for (int k = 0; k < kSetupKeyCount; ++k) {
        if (!HoldsKeyValue(static_cast<SetupKey>(k), values[k])) return {};
        out += kSetupKeys[k].name;
        out += '=';
        if (kSetupKeys[k].form == ValueForm::Decimal) {
            out += DecimalText(values[k], separator);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(values[k]));
            out += buf;
        }
        out += '\n';
    }
    return out;
}

}  // namespace spyr
