#include "settings/ValueForms.h"

#include <float.h>

#include "platform/Maths.h"
#include "platform/Platform.h"
#include "settings/Int32.h"

namespace spyr {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Wider evaluation (x87 without SSE) could round twice; then strtod only.
constexpr bool kExactDoubles = FLT_EVAL_METHOD == 0;

// Exact powers of ten: every one up to 1e22 is a double.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool ParseInteger(TextView text, int32_t& out) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    bool hex = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        hex = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;

    uint64_t value = 0;
    if (hex) {
        for (char c : text) {
            const int digit = HexValue(c);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFu) return false;
        }
        const uint32_t bits = static_cast<uint32_t>(value);
        // Negating INT32_MIN wraps to itself, as int32 arithmetic would.
        out = Int32FromBits(negative ? 0u - bits : bits);
        return true;
    }
    for (char c : text) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0x80000000u) return false;
    }
    if (negative) {
        out = Int32FromBits(0u - static_cast<uint32_t>(value));
        return true;
    }
    if (value > 0x7FFFFFFFu) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool ParseFlag(TextView text, bool& out) {
    int32_t value = 0;
    if (!ParseInteger(text, value)) return false;
    out = value != 0;
    return true;
}

namespace {

// A decimal number's text split into its parts; the digits stay views into
// the text.
struct DecimalParts {
    bool negative = false;
    TextView whole, fraction;  // the digits on either side of the separator
    int64_t exponent = 0;      // the written exponent, saturated far beyond any double's range
};

// The syntax: [+|-] digits [separator digits] [(e|E) [+|-] digits], with at
// least one digit before the exponent and nothing after it.
bool ScanDecimal(TextView s, TextView separator, DecimalParts& parts) {
    size_t i = 0;
    const size_t n = s.size();
    auto digitsFrom = [&](size_t begin) {
        while (i < n && IsDigit(s[i])) ++i;
        return s.substr(begin, i - begin);
    };
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        parts.negative = s[i] == '-';
        ++i;
    }
    parts.whole = digitsFrom(i);
    if (!separator.empty() && s.substr(i, separator.size()) == separator) {
        i += separator.size();
        parts.fraction = digitsFrom(i);
    }
    if (parts.whole.empty() && parts.fraction.empty()) return false;

    constexpr int64_t kExponentCap = 1000000000000LL;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            negative = s[i] == '-';
            ++i;
        }
        const TextView digits = digitsFrom(i);
        if (digits.empty()) return false;
        for (const char c : digits) {
            if (parts.exponent < kExponentCap) parts.exponent = parts.exponent * 10 + (c - '0');
        }
        if (negative) parts.exponent = -parts.exponent;
    }
    return i == n;
}

// Up to 15 significant digits are an exact double, and so is 10^k up to
// k = 22: one rounding of exact operands is the correctly rounded result.
// False where that does not hold.
bool ExactDecimal(uint64_t mantissa, size_t significant, int64_t exponent, double& value) {
    if (!kExactDoubles || significant > 15 || exponent < -22 || exponent > 22) return false;
    const double m = static_cast<double>(mantissa);
    value = exponent >= 0 ? m * kExactPowersOfTen[exponent] : m / kExactPowersOfTen[-exponent];
    return true;
}

// Writes `value` in decimal at `out`; returns the end. 32 bits, so that
// 32-bit x86 needs no 64-bit division from the system.
char* PutInteger(int32_t value, char* out) {
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// A rounding boundary between two doubles has at most 767 significant
// digits, so beyond the first 800 only whether any digit is non-zero counts:
// one sticky digit stands for them and the result is the same.
constexpr size_t kMaxDigits = 800;

// strtod, handed only digits and an exponent: no decimal point, so the
// process's locale cannot change the reading; and no heap.
double StrtodDecimal(const DecimalParts& parts, size_t significant, int64_t exponent) {
    // A sign, the digits kept, a sticky digit, "e" with a 64-bit exponent, NUL.
    char buf[1 + kMaxDigits + 1 + 24];
    size_t len = 0;
    if (parts.negative) buf[len++] = '-';
    size_t kept = 0;
    bool sticky = false;
    bool leading = true;
    const TextView runs[] = {parts.whole, parts.fraction};
    for (const TextView digits : runs) {
        for (const char c : digits) {
            if (leading && c == '0') continue;
            leading = false;
            if (kept < kMaxDigits) {
                buf[len++] = c;
                ++kept;
            } else if (c != '0') {
                sticky = true;
            }
        }
    }
    if (sticky) {
        buf[len++] = '1';
        ++kept;
    }
    exponent += static_cast<int64_t>(significant - kept);
    // Keep the exponent text short while preserving overflow and underflow.
    const int64_t digitCount = static_cast<int64_t>(kept);
    if (exponent > 100000) exponent = 100000;
    if (exponent < -(digitCount + 100000)) exponent = -(digitCount + 100000);
    buf[len++] = 'e';
    *PutInteger(static_cast<int32_t>(exponent), buf + len) = '\0';
    return platform::DigitsToDouble(buf);
}

}  // namespace

bool ParseDecimal(TextView text, TextView separator, double& out) {
    DecimalParts parts;
    if (!ScanDecimal(text, separator, parts)) return false;

    size_t significant = 0;
    uint64_t mantissa = 0;
    const TextView runs[] = {parts.whole, parts.fraction};
    for (const TextView digits : runs) {
        for (const char c : digits) {
            if (significant == 0 && c == '0') continue;
            if (++significant <= 19) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        }
    }
    if (significant == 0) {
        out = parts.negative ? -0.0 : 0.0;
        return true;
    }
    const int64_t exponent = parts.exponent - static_cast<int64_t>(parts.fraction.size());

    double value;
    if (ExactDecimal(mantissa, significant, exponent, value)) {
        out = parts.negative ? -value : value;
        return true;
    }
    value = StrtodDecimal(parts, significant, exponent);
    if (!IsFinite(value)) return false;
    out = value;
    return true;
}

}  // namespace spyr
