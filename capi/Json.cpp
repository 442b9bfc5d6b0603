/*
 * Builds a JSON text by appending to one string, while a second string serves as the stack of open
 * brackets. A value or key first passes through BeforeValue, which reads the top of that stack to
 * decide on a comma; Key then raises a flag so that its value gets none. Calls return the object
 * itself and so chain, and the caller balances Object and Array with End.
 */
#include "capi/Json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "settings/SetupText.h"
#include "settings/Utf.h"

namespace spyr_capi {
namespace {

void AppendString(std::string& out, std::string_view text) {
    if (!spyr::IsValidUtf8(text)) throw std::invalid_argument("an answer's text is not UTF-8");
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// The significant digits of fmt's shortest form of `value` that reads
// back: no form of fewer does.
int FewestDigits(double value) {
    char text[40];
    const char* const begin = text;
    const char* end = fmt::format_to_n(text, sizeof text, "{}", value).out;
    end = std::find(begin, end, 'e');
    const auto nonzero = [](char c) { return c >= '1' && c <= '9'; };
    const char* first = std::find_if(begin, end, nonzero);
    while (end != first && !nonzero(end[-1])) --end;
    // The point is skipped and outer zeros are already cut: 0.050 counts 1, 10.5 counts 3, and
    // 1.5e-07 counts 2. Zero has no nonzero digit and gives 0.
    return static_cast<int>(std::count_if(first, end, [](char c) { return c >= '0' && c <= '9'; }));
}

}  // namespace

// Each open object is 'o' in open_, 'O' once it has a member; each open
// array 'a', then 'A'.
void Json::BeforeValue() {
    // The comma, if due, went before the key.
    if (named_) {
        named_ = false;
        return;
    }
    if (open_.empty()) return;
    // In [1,2] the 1 turns 'a' into 'A', and the 2 finds 'A' and writes the comma.
    char& state = open_.back();
    if (state == 'O' || state == 'A')
        out_ += ',';
    else
        state = state == 'o' ? 'O' : 'A';
}

Json& Json::Object() {
    BeforeValue();
    out_ += '{';
    open_ += 'o';
    return *this;
}

Json& Json::Array() {
    BeforeValue();
    out_ += '[';
    open_ += 'a';
    return *this;
}

Json& Json::End() {
    // Needs an open object or array, as back() on an empty string is undefined.
    const char state = open_.back();
    out_ += state == 'o' || state == 'O' ? '}' : ']';
    open_.pop_back();
    return *this;
}

Json& Json::Key(std::string_view name) {
    BeforeValue();
    AppendString(out_, name);
    out_ += ':';
    named_ = true;
    return *this;
}

Json& Json::String(std::string_view text) {
    BeforeValue();
    AppendString(out_, text);
    return *this;
}

Json& Json::Number(double value) {
    BeforeValue();
    // "-0" reads as the integer 0 in most readers; "-0.0" keeps the sign.
    if (value == 0 && std::signbit(value))
        out_ += "-0.0";
    else
        out_ += std::isfinite(value) ? spyr::WriteDecimal(value, ".", FewestDigits(value)) : "null";
    return *this;
}

Json& Json::Integer(std::int64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
    return *this;
}

Json& Json::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

}  // namespace spyr_capi
