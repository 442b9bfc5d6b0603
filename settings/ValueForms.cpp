#include "settings/ValueForms.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

bool ParseInteger(std::string_view s, std::int32_t& out) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    } else if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
        hex = true;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;

    std::uint64_t value = 0;
    if (hex) {
        for (char c : s) {
            const int digit = HexValue(c);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFu) return false;
        }
        const std::uint32_t bits = static_cast<std::uint32_t>(value);
        // Negating INT32_MIN wraps to itself, as int32 arithmetic would.
        out = Int32FromBits(negative ? 0u - bits : bits);
        return true;
    }
    for (char c : s) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0x80000000u) return false;
    }
    if (negative) {
        out = Int32FromBits(0u - static_cast<std::uint32_t>(value));
        return true;
    }
    if (value > 0x7FFFFFFFu) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool ParseFlag(std::string_view text, bool& out) {
    std::int32_t value = 0;
    if (!ParseInteger(text, value)) return false;
    out = value != 0;
    return true;
}

bool ParseDecimal(std::string_view s, std::string_view separator, double& out) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t intBegin = i;
    while (i < n && IsDigit(s[i])) ++i;
    const std::size_t intEnd = i;
    std::size_t fracBegin = i, fracEnd = i;
    if (!separator.empty() && s.substr(i, separator.size()) == separator) {
        i += separator.size();
        fracBegin = i;
        while (i < n && IsDigit(s[i])) ++i;
        fracEnd = i;
    }
    if (intEnd == intBegin && fracEnd == fracBegin) return false;

    // Saturates far beyond any double's range, so it cannot overflow.
    constexpr std::int64_t kExponentCap = 1000000000000LL;
    std::int64_t exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            ++i;
        }
        const std::size_t expBegin = i;
        while (i < n && IsDigit(s[i])) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == expBegin) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return false;

    std::size_t significant = 0;
    std::uint64_t mantissa = 0;
    auto countDigits = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (significant == 0 && s[k] == '0') continue;
            if (++significant <= 19) mantissa = mantissa * 10 + static_cast<unsigned>(s[k] - '0');
        }
    };
    countDigits(intBegin, intEnd);
    countDigits(fracBegin, fracEnd);
    if (significant == 0) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    exponent -= static_cast<std::int64_t>(fracEnd - fracBegin);

    // Up to 15 digits are an exact double, and so is 10^k up to k = 22: one
    // rounding of exact operands is the correctly rounded result.
    if (kExactDoubles && significant <= 15 && exponent >= -22 && exponent <= 22) {
        const double m = static_cast<double>(mantissa);
        const double value = exponent >= 0 ? m * kExactPowersOfTen[exponent] : m / kExactPowersOfTen[-exponent];
        out = negative ? -value : value;
        return true;
    }

    // Otherwise strtod, handed only digits and an exponent: no decimal point,
    // so the process's locale cannot change the reading. Short numbers need
    // no heap. Room for a sign, the digits and "e" with a 64-bit exponent and
    // NUL.
    const std::size_t capacity = 1 + (intEnd - intBegin) + (fracEnd - fracBegin) + 24;
    char small[64];
    std::string large;
    char* buf = small;
    if (capacity > sizeof small) {
        large.resize(capacity);
        buf = &large[0];
    }
    std::size_t len = 0;
    if (negative) buf[len++] = '-';
    bool leading = true;
    auto append = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (leading && s[k] == '0') continue;
            leading = false;
            buf[len++] = s[k];
        }
    };
    append(intBegin, intEnd);
    append(fracBegin, fracEnd);
    // Keep the exponent text short while preserving overflow and underflow.
    const std::int64_t digitCount = static_cast<std::int64_t>(significant);
    if (exponent > 100000) exponent = 100000;
    if (exponent < -(digitCount + 100000)) exponent = -(digitCount + 100000);
    std::snprintf(buf + len, capacity - len, "e%lld", static_cast<long long>(exponent));

    const double value = std::strtod(buf, nullptr);
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
}

}  // namespace spyr
