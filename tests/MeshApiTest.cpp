// The C face of the host side (spyr_mesh.h) as a host in another language
// calls it: the error convention and its codes, what each answer owns and
// how long it lives, NULL for every pointer, values and files read as the
// plug-in reads them, and coils from plug-ins that keep their contract and
// from some that do not. Every JSON answer is parsed by nlohmann's reader,
// which refuses text that is not UTF-8.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/Json.h"
#include "capi/spyr_mesh.h"
#include "settings/SetupKeys.h"
#include "settings/SetupText.h"

namespace spyr_test {
namespace {

using Json = nlohmann::json;

// An error slot as a host keeps one: freed when replaced and at the end.
class Error {
public:
    // Declared by hand because the deleted copy constructor below keeps the compiler from
    // supplying a default one.
    Error() = default;
    // The slot may still be null here, when nothing failed since the last out(); freeing null is
    // allowed, as CodesKeepTheirNumbersAndNames checks.
    ~Error() { spyr_error_free(error_); }
    // A copy would hold the same pointer, and both destructors would free it.
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    // A fresh slot for the next call.
    spyr_error** out() {
        // The old error goes first and the slot is set to null, so code() and message() afterwards
        // speak of the latest call alone and read as SPYR_OK when it succeeded. Texts taken from
        // the old error by pointer are invalid from here on.
        spyr_error_free(error_);
        error_ = nullptr;
        return &error_;
    }
    spyr_code code() const { return spyr_error_code(error_); }
    // Returned as a string of its own, so the text outlives the error it came from, which the next
    // out() frees.
    std::string name() const { return spyr_error_name(error_); }
    std::string message() const { return spyr_error_message(error_); }

private:
    spyr_error* error_ = nullptr;
};

// A text answer, taken over and freed.
std::string Take(char* answer) {
    // A null answer becomes "", since building a std::string from null is undefined. A refused
    // call thus shows up as a failed comparison in the test that made it.
    const std::string text = answer != nullptr ? answer : "";
    // The copy above has to be made before this, as the answer's memory ends here.
    spyr_free(answer);
    return text;
}

Json Parsed(char* answer) {
    // The expectation does not stop the function: a null answer is recorded as a failure, Take
    // turns it into "", and the parser throws on empty text, which ends the test.
    EXPECT_NE(answer, nullptr);
    return Json::parse(Take(answer));
}

using Coil = std::unique_ptr<spyr_coil, decltype(&spyr_coil_free)>;

Coil Generate(PluginExecHQ2Fn exec, const std::string& path, double scale, Error& error) {
    // error.out() empties the slot as part of making the call, so one Error can serve several
    // calls in a row. On failure the Coil is empty and tests as false; unique_ptr does not run its
    // deleter on null.
    return Coil(spyr_coil_generate(exec, path.c_str(), scale, error.out()), &spyr_coil_free);
}

Coil Generate(const std::string& path, double scale, Error& error) {
    return Generate(LoadPlugin().exec, path, scale, error);
}

// The facts text belongs to the coil, so it is parsed in place and not passed to Take, which would
// free it. The callers make sure that the coil exists before they ask.
Json Facts(const Coil& coil) { return Json::parse(spyr_coil_facts(coil.get())); }

// The third separator takes two bytes, so a separator has to be handled as a string and cannot be
// kept in a char.
const std::string kSeparators[] = {".", ",", "\xD9\xAB" /* ٫, ps_AF's */};

// The answers' writer, read back by nlohmann's reader: every string and
// every finite double exactly, anything else null, nothing but UTF-8.
TEST(MeshApiJson, WhatIsWrittenReadsBackExactly) {
    // The characters below 0x20 must be escaped in JSON, while 0x7F may stand as it is. The last
    // text has UTF-8 sequences of two, three and four bytes.
    const std::string texts[] = {"", "plain", "quote \" and backslash \\", "line\nbreak\ttab\x01\x1F\x7F",
                                 "5 \xC3\x97 257 \xE2\x80\x94 \xD9\xAB \xF0\x9F\x8C\x80"};
    // Among these are both zeros, the smallest denormal (4.9e-324), the smallest normal double,
    // the largest finite one, and a whole number beyond 2^53, where not every integer has a double
    // of its own.
    const double numbers[] = {0.0,
                              -0.0,
                              0.1,
                              45.5,
                              1e300,
                              -1e-300,
                              4.9e-324,
                              2.2250738585072014e-308,
                              1.7976931348623157e308,
                              123456789012345678.0,
                              0.38167519806850031,
                              40,
                              1e16,
                              1e15};
    spyr_capi::Json json;
    // The writer's calls chain: Key names the value that follows it, and End closes the innermost
    // array or object still open, so what comes next belongs to the one around it.
    json.Object().Key("texts").Array();
    for (const std::string& t : texts) json.String(t);
    json.End().Key("numbers").Array();
    for (const double n : numbers) json.Number(n);
    json.End().Key("none").Array();
    // JSON has no way to write NaN or an infinity, so the three come back as null and the array
    // keeps its length.
    for (const double n : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        json.Number(n);
    }
    // -9007199254740993 is -(2^53 + 1), which no double can hold; reading it back unchanged shows
    // that Integer does not pass through a double. The first End closes "none", the last two close
    // "other" and the outermost object.
    json.End().Key("other").Object().Key("int").Integer(-9007199254740993LL).Key("yes").Bool(true).End().End();
    const Json read = Json::parse(json.text());
    for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(read["texts"][i], texts[i]) << i;
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        const double back = read["numbers"][i];
        EXPECT_EQ(back, numbers[i]) << json.text();
        // 0.0 == -0.0 holds, so the comparison above cannot see a lost minus sign; the sign bit is
        // compared by itself.
        EXPECT_EQ(std::signbit(back), std::signbit(numbers[i])) << i;
    }
    EXPECT_EQ(read["none"], Json::parse("[null,null,null]"));
    EXPECT_EQ(read["other"]["int"], -9007199254740993LL);
    EXPECT_EQ(read["other"]["yes"], true);
    // Text that is not UTF-8 is refused, never written.
    for (const char* bad : {"\xFF", "\xC3", "\xED\xA0\x80", "\xC0\x80"}) {
        spyr_capi::Json refused;
        // In turn: a byte that UTF-8 does not use, a lead byte with nothing after it, a surrogate
        // (U+D800) written in three bytes, and an overlong form of U+0000.
        EXPECT_THROW(refused.String(bad), std::invalid_argument) << bad;
    }
}

// A number's text starts its search for the fewest digits where a shortest
// formatter says; it is the settings file's text all the same: on the
// edges of the forms, on decimals, whole numbers and any bits at all.
TEST(MeshApiJson, NumbersAreTheSettingsText) {
    // Several of these are roundings of their literal: 9007199254740993 lies halfway between two
    // doubles and becomes 9007199254740992, and 4.9e-324 and 5e-324 are the same smallest
    // denormal.
    std::vector<double> numbers = {0.1,
                                   0.3,
                                   1.0 / 3,
                                   2.0 / 3,
                                   45.5,
                                   1e-5,
                                   1e-4,
                                   9.5e-5,
                                   123456,
                                   1e15,
                                   1e16,
                                   1e17,
                                   9007199254740993.0,
                                   4.9e-324,
                                   2.2250738585072014e-308,
                                   1.7976931348623157e308,
                                   0.38167519806850031,
                                   5e-324,
                                   1e23,
                                   8.41e21,
                                   5.0e-310};
    for (int e = -30; e <= 30; ++e) {
        // With e from -30 to 30, p runs over the powers of ten from 1e-30 to 1e30 and q over the
        // powers of two from 2^-300 to 2^300.
        const double p = std::pow(10.0, e), q = std::ldexp(1.0, e * 10);
        // The nearest doubles below and above each power go in as well. They tend to need the most
        // digits, and they sit where the text may change from plain to exponent form.
        numbers.insert(numbers.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), q,
                                       std::nextafter(q, 0.0), std::nextafter(q, INFINITY), 2.5 * p, 0.125 * p});
    }
    // The seed is fixed and the standard prescribes this generator's output, so a failing number
    // turns up again on the next run.
    std::mt19937_64 random(20261219);
    for (int i = 0; i < 1000; ++i) {
        // Any 64 bits are taken as a double through memcpy, which is the defined way to
        // reinterpret them. Some patterns are NaN or infinite, hence the isfinite check before
        // they are used.
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) numbers.push_back(v);
        // The shift is 0 to 59 places, so whole numbers of very different lengths come out;
        // dividing by 1000 gives decimals with up to three places, as 45500 gives 45.5.
        numbers.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> (bits % 60))) / 1000);
        // Up to five digits times a power of ten from 1e-20 to 1e20. bits % 41 is unsigned, so it
        // is cast to int before 20 is taken away; otherwise 0 - 20 would wrap to a huge number.
        numbers.push_back(static_cast<double>(bits % 100000) * std::pow(10.0, static_cast<int>(bits % 41) - 20));
    }
    for (const double v : numbers) {
        for (const double n : {v, -v}) {
            if (n == 0) continue;  // -0 keeps its sign as "-0.0" (above)
            spyr_capi::Json json;
            json.Number(n);
            EXPECT_EQ(json.text(), spyr::WriteDecimal(n, ".")) << n;
        }
    }
}

// A host in another language has these numbers compiled in or written out by hand, so a code that
// moves to another number breaks it even though this library still builds. New codes can go after
// the last one.
TEST(MeshApiErrors, CodesKeepTheirNumbersAndNames) {
    const struct {
        spyr_code code;
        int number;
        const char* name;
    } cases[] = {
        {SPYR_OK, 0, "ok"},
        {SPYR_ERROR_ARGUMENT, 1, "argument"},
        {SPYR_ERROR_OUT_OF_MEMORY, 2, "out-of-memory"},
        {SPYR_ERROR_SEPARATOR, 3, "separator"},
        {SPYR_ERROR_VALUE, 4, "value"},
        {SPYR_ERROR_SCALE, 5, "scale"},
        {SPYR_ERROR_SCALE_TOO_LARGE, 6, "scale-too-large"},
        {SPYR_ERROR_UNREADABLE_FILE, 7, "unreadable-file"},
        {SPYR_ERROR_PATH_NOT_UTF8, 8, "path-not-utf8"},
        {SPYR_ERROR_TEMPORARY_FILE, 9, "temporary-file"},
        {SPYR_ERROR_PLUGIN_FAILED, 10, "plugin-failed"},
        {SPYR_ERROR_BROKEN_RECORD, 11, "broken-record"},
        {SPYR_ERROR_UNKNOWN_FORMAT, 12, "unknown-format"},
        {SPYR_ERROR_INTERNAL, 13, "internal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.code), c.number) << c.name;
        // The name is asked for by plain number and not by enumerator, which is how a host without
        // the header would ask.
        EXPECT_STREQ(spyr_code_name(c.number), c.name);
    }
    // 14 is one past the last code and -1 one below the first. Both give an empty text and not
    // null, so a host can print the answer without checking it.
    EXPECT_STREQ(spyr_code_name(14), "");
    EXPECT_STREQ(spyr_code_name(-1), "");
    // No error at all reads as success.
    EXPECT_EQ(spyr_error_code(nullptr), SPYR_OK);
    EXPECT_STREQ(spyr_error_name(nullptr), "ok");
    EXPECT_STREQ(spyr_error_message(nullptr), "");
    // The three functions that free things accept null. Take and the Error class count on that,
    // since they free without looking.
    spyr_error_free(nullptr);
    spyr_free(nullptr);
    spyr_coil_free(nullptr);
}

TEST(MeshApiErrors, AnErrorIsTheCallersAndALaterOneReplacesIt) {
    // A bare pointer is used here and not the Error class, whose out() would free the old error
    // before the call and so hide whether the library does. The slot has to start as null, because
    // a failing call frees whatever it finds there.
    spyr_error* error = nullptr;
    EXPECT_EQ(spyr_decimal_text(1, "", &error), nullptr);
    ASSERT_NE(error, nullptr);
    // Kept for the address alone, to show below that a successful call leaves the very same error
    // in place. It must not be used once the next failure has replaced that error.
    const spyr_error* first = error;
    EXPECT_EQ(spyr_error_code(error), SPYR_ERROR_SEPARATOR);
    // Success leaves it alone; the next failure frees it and puts its own.
    EXPECT_EQ(Take(spyr_decimal_text(1, ".", &error)), "1");
    EXPECT_EQ(error, first);
    EXPECT_EQ(spyr_value_text(spyr::kWidthTop, 0.5, ".", &error), nullptr);
    EXPECT_EQ(spyr_error_code(error), SPYR_ERROR_VALUE);
    EXPECT_EQ(std::string(spyr_error_message(error)), "WidthTop cannot hold this value");
    // The library frees an error when it replaces it; the last one is left to the caller.
    spyr_error_free(error);
    // A host that does not want the reason passes NULL.
    EXPECT_EQ(spyr_decimal_text(1, "", nullptr), nullptr);
}

// Every pointer argument NULL in turn: an argument error, never a crash.
TEST(MeshApiErrors, NullForEveryPointer) {
    const double values[spyr::kSetupKeyCount] = {};
    // Starts at a value that is not 0, so that the check after the export from a null coil shows
    // that the call itself wrote the 0.
    size_t size = 7;
    // The call comes in as a function of the error slot, so that the same call can be made twice:
    // with a slot, to look at the code and the message, and with null in its place.
    const auto argumentError = [](auto call, const char* what) {
        Error error;
        EXPECT_EQ(call(error.out()), nullptr) << what;
        EXPECT_EQ(error.code(), SPYR_ERROR_ARGUMENT) << what;
        EXPECT_NE(error.message().find("NULL"), std::string::npos) << what << ": " << error.message();
        // And without an error slot.
        EXPECT_EQ(call(nullptr), nullptr) << what;
    };
    // Key 0 and "." are valid, which leaves the null pointer as the one thing wrong with the call.
    // The lines below follow the same rule.
    argumentError([](spyr_error** x) { return spyr_read_value(0, nullptr, ".", x); }, "read_value text");
    argumentError([](spyr_error** x) { return spyr_read_value(0, "1", nullptr, x); }, "read_value separator");
    argumentError([](spyr_error** x) { return spyr_read_entry_value(0, nullptr, ".", x); }, "read_entry_value text");
    argumentError([](spyr_error** x) { return spyr_read_entry_value(0, "1", nullptr, x); },
                  "read_entry_value separator");
    argumentError([](spyr_error** x) { return spyr_value_text(0, 1, nullptr, x); }, "value_text separator");
    argumentError([](spyr_error** x) { return spyr_decimal_text(1, nullptr, x); }, "decimal_text separator");
    argumentError([](spyr_error** x) { return spyr_read_scale(nullptr, ".", x); }, "read_scale text");
    argumentError([](spyr_error** x) { return spyr_read_scale("1", nullptr, x); }, "read_scale separator");
    argumentError([](spyr_error** x) { return spyr_read_settings(nullptr, ".", x); }, "read_settings path");
    argumentError([](spyr_error** x) { return spyr_read_settings("", nullptr, x); }, "read_settings separator");
    argumentError([](spyr_error** x) { return spyr_settings_text(nullptr, 14, ".", x); }, "settings_text values");
    argumentError([&](spyr_error** x) { return spyr_settings_text(values, 14, nullptr, x); },
                  "settings_text separator");
    argumentError([](spyr_error** x) { return spyr_coil_generate(nullptr, "", 0, x); }, "coil_generate exec");
    argumentError([](spyr_error** x) { return spyr_coil_generate(LoadPlugin().exec, nullptr, 0, x); },
                  "coil_generate path");
    argumentError([&](spyr_error** x) { return spyr_coil_export(nullptr, "stl", &size, x); }, "coil_export coil");
    // The refused export reset the 7 to 0, so a host that looks at the size and not at the answer
    // does not read bytes that are not there.
    EXPECT_EQ(size, 0u);

    Error error;
    // An empty path stands for no file, and the plug-in's defaults give a usable coil without
    // anything on disk.
    const Coil coil = Generate("", 0, error);
    ASSERT_TRUE(coil) << error.message();
    argumentError([&](spyr_error** x) { return spyr_coil_export(coil.get(), nullptr, &size, x); },
                  "coil_export format");
    // A binary file's length is only in its size: the size pointer is
    // required. The count pointers may be NULL.
    argumentError([&](spyr_error** x) { return spyr_coil_export(coil.get(), "stl", nullptr, x); }, "coil_export size");
    argumentError([](spyr_error** x) { return spyr_coil_generate_text(LoadPlugin().exec, nullptr, 3, 0.0, x); },
                  "coil_generate_text text");
    EXPECT_NE(spyr_coil_positions(coil.get(), nullptr), nullptr);
    EXPECT_NE(spyr_coil_indices(coil.get(), nullptr), nullptr);
    EXPECT_NE(spyr_coil_uvs(coil.get(), nullptr), nullptr);
    EXPECT_EQ(spyr_coil_facts(nullptr), nullptr);
    // The plus sign turns each lambda into an ordinary function pointer. Lambdas each have a type
    // of their own, and the list needs one type for all; the casts to const void* make the return
    // types agree as well.
    for (const auto buffer : {+[](size_t* n) { return static_cast<const void*>(spyr_coil_positions(nullptr, n)); },
                              +[](size_t* n) { return static_cast<const void*>(spyr_coil_indices(nullptr, n)); },
                              +[](size_t* n) { return static_cast<const void*>(spyr_coil_uvs(nullptr, n)); },
                              +[](size_t* n) { return static_cast<const void*>(spyr_coil_faces(nullptr, n)); },
                              +[](size_t* n) { return static_cast<const void*>(spyr_coil_face_sizes(nullptr, n)); },
                              +[](size_t* n) { return static_cast<const void*>(spyr_coil_findings(nullptr, n)); }}) {
        // Not 0 beforehand, so the 0 found below was written by the call.
        size_t count = 7;
        EXPECT_EQ(buffer(&count), nullptr);
        EXPECT_EQ(count, 0u);
    }
}

TEST(MeshApiErrors, KeysThatDoNotExist) {
    // Just below the first key, just past the last, and far outside.
    for (const int key : {-1, static_cast<int>(spyr::kSetupKeyCount), 1000}) {
        Error e;
        EXPECT_EQ(spyr_read_value(key, "1", ".", e.out()), nullptr);
        EXPECT_EQ(e.code(), SPYR_ERROR_ARGUMENT) << key;
        EXPECT_EQ(spyr_read_entry_value(key, "1", ".", e.out()), nullptr);
        EXPECT_EQ(e.code(), SPYR_ERROR_ARGUMENT) << key;
        EXPECT_EQ(spyr_value_text(key, 1, ".", e.out()), nullptr);
        EXPECT_EQ(e.code(), SPYR_ERROR_ARGUMENT) << key;
        EXPECT_EQ(e.message(), "there is no key number " + std::to_string(key));
    }
}

// A separator is one character that cannot be part of a number; anything
// else is refused by every function that takes one, never written as text
// that reads back otherwise.
TEST(MeshApiSeparators, OnlyOneCharacterThatIsNoPartOfANumber) {
    // Digits, signs and the exponent letter would make a number ambiguous: with "e" as the
    // separator 45.5 would be written 45e5, which also reads as 45 times 10 to the 5th. Stray
    // bytes, a cut character and an accepted separator written twice are refused too.
    const std::string refused[] = {"",
                                   "5",
                                   "0",
                                   "e",
                                   "E",
                                   "+",
                                   "-",
                                   "..",
                                   ".,",
                                   " ",
                                   "\t",
                                   "\n",
                                   "\r",
                                   "\x7F",
                                   "\xFF",
                                   "\xC3",
                                   "\xD9\xAB\xD9\xAB",
                                   std::string("\xE2\x80", 2),
                                   "\xC2\x85",      // U+0085 next line, a control
                                   "\xC2\xA0",      // U+00A0 no-break space
                                   "\xE2\x80\xA8",  // U+2028 line separator
                                   "\xE2\x80\x8B",  // U+200B zero width space, a format character
                                   "\xEF\xBB\xBF",  // U+FEFF byte-order mark
                                   "\xCC\x81",      // U+0301 combining acute
                                   "\xD9\xA3",      // U+0663 Arabic-Indic three: "4٣5" reads as 435
                                   "\xEF\xBC\x91",  // U+FF11 fullwidth one
                                   "\xEF\xBF\xBF",  // U+FFFF, a noncharacter
                                   "\xCD\xB8"};     // U+0378, unassigned
    const double values[spyr::kSetupKeyCount] = {40, 20, 20, 0, 255, 234, 234, 1, 0, 0, 0, 0, 0, 0};
    TempDir dir;
    const std::string file = dir.Write("s.ini", "[Setup]\nTotalCoils=45.5\n");
    for (const std::string& sep : refused) {
        const char* s = sep.c_str();
        Error e;
        // The list is evaluated from top to bottom, and every e.out() drops the error of the call
        // before. The error code checked after the loop is therefore that of settings_text; for
        // the other calls the null answer is what is checked.
        const std::pair<const char*, bool> calls[] = {
            {"read_value", spyr_read_value(spyr::kTotalCoils, "1", s, e.out()) == nullptr},
            {"read_entry_value", spyr_read_entry_value(spyr::kTotalCoils, "1", s, e.out()) == nullptr},
            {"value_text", spyr_value_text(spyr::kTotalCoils, 1.5, s, e.out()) == nullptr},
            {"decimal_text", spyr_decimal_text(1.5, s, e.out()) == nullptr},
            {"read_scale", spyr_read_scale("1", s, e.out()) == nullptr},
            {"read_settings", spyr_read_settings(file.c_str(), s, e.out()) == nullptr},
            {"settings_text", spyr_settings_text(values, spyr::kSetupKeyCount, s, e.out()) == nullptr},
        };
        for (const auto& [what, refusedIt] : calls) EXPECT_TRUE(refusedIt) << what << " took '" << sep << "'";
        EXPECT_EQ(e.code(), SPYR_ERROR_SEPARATOR) << "'" << sep << "'";
    }
    // The message says which kind of character it is.
    const struct {
        const char* separator;
        const char* says;
    } why[] = {
        {"\xD9\xA3", "a digit"},  {"\xCC\x81", "a combining mark"}, {"\xE2\x80\x8B", "format"},
        {"\xC2\xA0", "a blank"},  {"\xC2\x85", "a control"},        {"..", "more than one character"},
        {"e", "exponent letter"},
    };
    for (const auto& c : why) {
        Error e;
        EXPECT_EQ(spyr_decimal_text(4.5, c.separator, e.out()), nullptr);
        // A few words of the message are looked for and not the whole, so its wording may change
        // as long as the kind of character is still named.
        EXPECT_NE(e.message().find(c.says), std::string::npos) << c.separator << ": " << e.message();
    }
    // Accepted ones write numbers that read back with them, and only with them.
    for (const std::string& sep :
         {std::string("."), std::string(","), std::string("\xD9\xAB"), std::string("/"), std::string("\xC2\xB7")}) {
        Error e;
        // A whole round trip: with "/" 45.5 is written as 45/5, and with the same separator that
        // reads as 45.5 again.
        const std::string text = Take(spyr_decimal_text(45.5, sep.c_str(), e.out()));
        EXPECT_EQ(text, "45" + sep + "5");
        const Json read = Parsed(spyr_read_value(spyr::kTotalCoils, text.c_str(), sep.c_str(), e.out()));
        EXPECT_EQ(read["value"], 45.5) << sep;
        // 1e20 contains no separator, so it reads the same whichever one is in use.
        const Json big = Parsed(spyr_read_value(spyr::kTotalCoils, "1e20", sep.c_str(), e.out()));
        EXPECT_EQ(big["value"], 1e20) << sep;
    }
}

TEST(MeshApiValues, ReadAsALineOfTheFileGivesThem) {
    // Hexadecimal is accepted in several spellings: $28 is 2 * 16 + 8 = 40, -0x10 is -16, x2 is 2.
    // A number outside its list is kept as read while the name tells what it leads to: CoilAR=9
    // stays 9 with the 33 by 33 grid, ShapeNum=99 stays 99 and is an octagon. A flag differs: -1
    // is answered as 1.
    const struct {
        int key;
        const char* text;
        const char* separator;
        const char* answer;
    } cases[] = {
        {spyr::kWidthTop, " 40\t", ".", R"({"readable":true,"value":40,"name":""})"},
        {spyr::kWidthTop, "$28", ".", R"({"readable":true,"value":40,"name":""})"},
        {spyr::kWidthTop, "-0x10", ".", R"({"readable":true,"value":-16,"name":""})"},
        {spyr::kTotalCoils, " 45,5 ", ",", R"({"readable":true,"value":45.5,"name":""})"},
        {spyr::kTotalCoils, "40", ".", R"({"readable":true,"value":40,"name":""})"},
        {spyr::kCoilAR, "6", ".", "{\"readable\":true,\"value\":6,\"name\":\"5 \xC3\x97 257\",\"grid\":[5,257]}"},
        {spyr::kCoilAR, "9", ".", "{\"readable\":true,\"value\":9,\"name\":\"33 \xC3\x97 33\",\"grid\":[33,33]}"},
        {spyr::kShapeNum, "x2", ".", R"({"readable":true,"value":2,"name":"square","corners":4})"},
        {spyr::kShapeNum, "-3", ".", R"({"readable":true,"value":-3,"name":"circle","corners":0})"},
        {spyr::kShapeNum, "99", ".", R"({"readable":true,"value":99,"name":"octagon","corners":8})"},
        {spyr::kShapeRotated, "-1", ".", R"({"readable":true,"value":1,"name":""})"},
        // A line break would end the line; blanks that are not a line's are
        // part of the value.
        {spyr::kWidthTop, "4\n0", ".", R"({"readable":false})"},
        {spyr::kWidthTop, "40\r", ".", R"({"readable":false})"},
        {spyr::kWidthTop, "40\xC2\xA0", ".", R"({"readable":false})"},
        {spyr::kWidthTop, "", ".", R"({"readable":false})"},
        {spyr::kTotalCoils, "45.5", ",", R"({"readable":false})"},
        {spyr::kWidthTop, "\xFF", ".", R"({"readable":false})"},
    };
    for (const auto& c : cases) {
        // The answer is compared as text and not parsed, so the order of the members and the lack
        // of spaces are pinned as well, and "grid" and "corners" must be absent for keys that have
        // none. An unreadable value is an ordinary answer and not an error.
        Error e;
        EXPECT_EQ(Take(spyr_read_entry_value(c.key, c.text, c.separator, e.out())), c.answer)
            << c.key << " '" << c.text << "'";
    }
    Error e;
    // spyr_read_value reads the bare value, untrimmed.
    EXPECT_EQ(Take(spyr_read_value(spyr::kWidthTop, " 40", ".", e.out())), R"({"readable":false})");
    EXPECT_EQ(Take(spyr_read_value(spyr::kWidthTop, "40", ".", e.out())), R"({"readable":true,"value":40,"name":""})");
}

TEST(MeshApiValues, WrittenAsTheFileWritesThem) {
    Error e;
    EXPECT_EQ(Take(spyr_value_text(spyr::kTotalCoils, 45.5, ",", e.out())), "45,5");
    EXPECT_EQ(Take(spyr_value_text(spyr::kTotalCoils, 40, ".", e.out())), "40");
    // The smallest 32-bit integer fits; 2147483648, one past the largest, is among the refused
    // values below.
    EXPECT_EQ(Take(spyr_value_text(spyr::kWidthTop, -2147483648.0, ".", e.out())), "-2147483648");
    EXPECT_EQ(Take(spyr_decimal_text(7.5, ",", e.out())), "7,5");
    // A bare decimal may be as large as a double allows, while TotalCoils refuses 1e40 below: that
    // is finite as a double but past the largest float, about 3.4e38.
    EXPECT_EQ(Take(spyr_decimal_text(1e300, ".", e.out())), "1e+300");
    // A fraction for an integer key, an integer too large by one, a flag that is neither 0 nor 1,
    // a NaN, and a number too large for its key.
    const struct {
        int key;
        double value;
    } cannot[] = {{spyr::kWidthTop, 20.5},
                  {spyr::kWidthTop, 2147483648.0},
                  {spyr::kIsCylinder, 2},
                  {spyr::kTotalCoils, std::numeric_limits<double>::quiet_NaN()},
                  {spyr::kTotalCoils, 1e40}};
    for (const auto& c : cannot) {
        EXPECT_EQ(spyr_value_text(c.key, c.value, ".", e.out()), nullptr) << c.key << " " << c.value;
        EXPECT_EQ(e.code(), SPYR_ERROR_VALUE);
    }
    for (const double v : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(spyr_decimal_text(v, ".", e.out()), nullptr);
        EXPECT_EQ(e.code(), SPYR_ERROR_VALUE);
        EXPECT_EQ(e.message(), "the number is not finite");
    }
}

TEST(MeshApiValues, AScaleReadsAsSpyrsScaleOption) {
    // A scale has to be finite and above zero: 0, -2 and 1e400, which overflows a double, are
    // unreadable. Blanks are not trimmed, so " 10" is refused here although spyr_read_entry_value
    // accepts " 40" followed by a tab.
    const struct {
        const char* text;
        const char* separator;
        const char* answer;
    } cases[] = {
        {"10", ".", R"({"readable":true,"value":10})"},
        {"7,5", ",", R"({"readable":true,"value":7.5})"},
        {"2.5e1", ".", R"({"readable":true,"value":25})"},
        {"7,5", ".", R"({"readable":false})"},
        {"7.5", ",", R"({"readable":false})"},
        {"abc", ".", R"({"readable":false})"},
        {"-2", ".", R"({"readable":false})"},
        {"0", ".", R"({"readable":false})"},
        {"1e400", ".", R"({"readable":false})"},
        {"", ".", R"({"readable":false})"},
        {" 10", ".", R"({"readable":false})"},
    };
    Error e;
    for (const auto& c : cases) EXPECT_EQ(Take(spyr_read_scale(c.text, c.separator, e.out())), c.answer) << c.text;
}

TEST(MeshApiValues, TheKeyTableAndTheSeparatorThePluginReadsWith) {
    Error e;
    const Json table = Parsed(spyr_key_table(e.out()));
    // Fatal, because the loop below reaches into the table by key number and would go past a
    // shorter one.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(spyr::kSetupKeyCount));
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        const Json& row = table[k];
        EXPECT_EQ(row["key"], std::string(spyr::kSetupKeys[k].name));
        EXPECT_EQ(row["default"], spyr::kSetupKeys[k].defaultValue);
        const std::string form = row["form"], code = row["formCode"];
        // The readable form has to begin with its code, so a host that shows the one and tests the
        // other sees them agree.
        EXPECT_EQ(form.substr(0, code.size()), code) << "\"" << form << "\" and its code";
    }
    EXPECT_EQ(table[0]["formCode"], "decimal");
    EXPECT_EQ(table[spyr::kCoilAR]["formCode"], "integer");
    EXPECT_EQ(table[spyr::kIsCylinder]["formCode"], "flag");
    // The tests run in the C locale; the answer is a constant.
    EXPECT_STREQ(spyr_decimal_separator(), ".");
    // Two const char* are compared by address here, not by text: both calls must return the same
    // pointer, so a host may keep it.
    EXPECT_EQ(spyr_decimal_separator(), spyr_decimal_separator());
    EXPECT_STREQ(spyr_version(), SPYR_VERSION);
}

// The library's version as text and as a number, and the header's macros,
// which a host compares with them, are one version.
TEST(MeshApiValues, TheVersionAsTextAsNumberAndInTheHeader) {
    int major = -1, minor = -1, patch = -1;
    // Catches whatever follows the patch number. "1.2.3" fills three fields and passes; "1.2.3-x"
    // would also fill this one, sscanf would return 4 and the test would stop.
    char rest = 0;
    ASSERT_EQ(std::sscanf(spyr_version(), "%d.%d.%d%c", &major, &minor, &patch, &rest), 3) << spyr_version();
    // Two decimal digits each for minor and patch: 1.2.3 becomes 10203. The scheme keeps versions
    // in order as long as both stay below 100.
    EXPECT_EQ(spyr_version_number(), major * 10000 + minor * 100 + patch);
    // The macros are what this test was compiled with, the functions what the library in use was
    // built with; a stale header shows up as a difference between them.
    EXPECT_EQ(SPYR_MESH_VERSION_MAJOR, major);
    EXPECT_EQ(SPYR_MESH_VERSION_MINOR, minor);
    EXPECT_EQ(SPYR_MESH_VERSION_PATCH, patch);
    EXPECT_EQ(SPYR_MESH_VERSION_NUMBER, spyr_version_number());
    EXPECT_STREQ(SPYR_MESH_VERSION_STRING, spyr_version());
}

// Settings files: each problem has its note, its code and its details.
TEST(MeshApiSettings, EveryNoteHasItsCode) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("sub")));
    // The files are written while this list is being built and stay in dir until the test ends,
    // which is why values.ini and bad.ini can be read again after the loop.
    const struct {
        const char* what;
        std::string path;
        const char* separator;
        std::vector<std::string> codes;
        bool missing;
    } cases[] = {
        {"no file", dir.File("absent.ini"), ".", {"no-file"}, true},
        {"no path", "", ".", {"no-file"}, true},
        {"a directory", dir.File("sub"), ".", {"directory"}, true},
        {"empty", dir.Write("empty.ini", ""), ".", {"empty"}, false},
        {"not UTF-8", dir.Write("bad.ini", "[Setup]\nCoilAR=3\n\xC3\x28"), ".", {"invalid-text"}, false},
        {"no [Setup]", dir.Write("other.ini", "[Other]\nCoilAR=3\n"), ".", {"no-setup-keys"}, false},
        {"good", dir.Write("good.ini", "[Setup]\nCoilAR=3\nTotalCoils=45.5\n"), ".", {}, false},
        {"two unreadable values",
         dir.Write("values.ini", "[Setup]\nWidthTop=4.0\nTotalCoils=45,5\n"),
         ".",
         {"unreadable-value", "unreadable-value"},
         false},
    };
    for (const auto& c : cases) {
        Error e;
        const Json read = Parsed(spyr_read_settings(c.path.c_str(), c.separator, e.out()));
        // None of these problems is an error: the call succeeds and describes them in its notes,
        // along with the values the plug-in would use.
        ASSERT_EQ(e.code(), SPYR_OK) << c.what;
        std::vector<std::string> codes;
        for (const Json& note : read["notes"]) {
            codes.push_back(note["code"]);
            EXPECT_FALSE(note["message"].get<std::string>().empty()) << c.what;
        }
        // Compared as a list, so the number of notes and their order count too; the good file must
        // have none.
        EXPECT_EQ(codes, c.codes) << c.what;
        // A directory counts as missing just like an absent file, while an empty file or one with
        // invalid text does not.
        EXPECT_EQ(read["missing"], c.missing) << c.what;
        EXPECT_EQ(read["keys"].size(), static_cast<std::size_t>(spyr::kSetupKeyCount)) << c.what;
        // No file is not an empty file.
        for (const Json& note : read["notes"]) {
            if (c.missing) {
                EXPECT_EQ(note["message"].get<std::string>().find("empty"), std::string::npos) << c.what;
            }
        }
    }
    Error e;
    const Json values = Parsed(spyr_read_settings(dir.File("values.ini").c_str(), ".", e.out()));
    // In the keys' order.
    const Json& turns = values["notes"][0];
    // The file names WidthTop first, yet the note for TotalCoils comes first.
    EXPECT_EQ(turns["key"], "TotalCoils");
    EXPECT_EQ(turns["text"], "45,5");
    EXPECT_EQ(turns["default"], "40");
    // 45,5 would be a decimal if the comma were the separator, and the note says so. 4.0 below is
    // no such case: WidthTop takes whole numbers, and another separator would not help.
    EXPECT_EQ(turns["otherSeparator"], true);
    EXPECT_NE(turns["message"].get<std::string>().find("as the decimal separator"), std::string::npos);
    const Json& width = values["notes"][1];
    EXPECT_EQ(width["key"], "WidthTop");
    EXPECT_EQ(width["text"], "4.0");
    EXPECT_EQ(width["default"], "20");
    EXPECT_EQ(width["otherSeparator"], false);
    EXPECT_EQ(width["message"], "WidthTop=4.0 cannot be read, so the plug-in takes the default 20.");
    // An unreadable entry has the default as its value, 40 here and 20 for WidthTop, so a host
    // that ignores the notes still shows what the plug-in uses.
    EXPECT_EQ(values["keys"][spyr::kTotalCoils]["value"], 40.0);
    EXPECT_EQ(values["keys"][spyr::kWidthTop]["value"], 20);
    const Json bad = Parsed(spyr_read_settings(dir.File("bad.ini").c_str(), ".", e.out()));
    EXPECT_EQ(bad["notes"][0]["encoding"], "UTF-8");
    EXPECT_EQ(bad["invalidText"], true);
    const Json sub = Parsed(spyr_read_settings(dir.File("sub").c_str(), ".", e.out()));
    EXPECT_EQ(sub["directory"], true);
}

// A long value's text is cut at 80 bytes where a character begins, so the
// answer stays UTF-8 (Parsed refuses anything else).
TEST(MeshApiSettings, LongTextsAreCutBetweenCharacters) {
    TempDir dir;
    const std::string value =
        "2 \xD0\xBC\xD0\xBC \xE2\x80\x94 \xD1\x88\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB0 \xD1\x82\xD1\x80\xD1\x83"
        "\xD0\xB1\xD1\x8B \xD0\xB2\xD0\xB2\xD0\xB5\xD1\x80\xD1\x85\xD1\x83, \xD0\xB4\xD0\xB2\xD0\xB0\xD0\xB4\xD1"
        "\x86\xD0\xB0\xD1\x82\xD1\x8C \xD0\xB5\xD0\xB4\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x86 \xD1\x88\xD0\xBA\xD0\xB0"
        "\xD0\xBB\xD1\x8B";  // "2 мм — ширина трубы вверху, двадцать единиц шкалы"
    ASSERT_GT(value.size(), 80u);
    // The prefixes move the text along by one byte at a time. Without one, a two-byte letter takes
    // up bytes 79 and 80, counted from 0, so the cut has to fall before it at 79. With "x" or "xx"
    // a character begins exactly at byte 80.
    for (const std::string& prefix : {std::string(), std::string("x"), std::string("xx")}) {
        const std::string file = dir.Write("long.ini", "[Setup]\nWidthTop=" + prefix + value + "\n");
        Error e;
        const Json read = Parsed(spyr_read_settings(file.c_str(), ".", e.out()));
        const std::string text = read["keys"][spyr::kWidthTop]["text"];
        // The ellipsis, three bytes long. It is added after the kept part and does not count
        // towards the 80.
        const std::string mark = "\xE2\x80\xA6";
        // Fatal, since the subtraction below is unsigned and would wrap for a text shorter than
        // the mark.
        ASSERT_GE(text.size(), mark.size());
        EXPECT_EQ(text.substr(text.size() - mark.size()), mark);
        const std::string kept = text.substr(0, text.size() - mark.size());
        EXPECT_LE(kept.size(), 80u);
        // The longest character in the value has three bytes, so backing up to where one begins
        // loses two bytes at most.
        EXPECT_GE(kept.size(), 78u);
        EXPECT_EQ((prefix + value).compare(0, kept.size(), kept), 0);
        EXPECT_NE(read["notes"][0]["message"].get<std::string>().find(kept + mark), std::string::npos);
    }
}

#ifndef _WIN32
// POSIX: a FIFO. Windows' unreadable files (locked, unshared, a device or a
// pipe) are held against Linux's answers in tests/windows/test_wine.py.
TEST(MeshApiSettings, AFileThatExistsButCannotBeReadIsAnError) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.ini");
    // Opening a FIFO to read normally waits for a writer, and none ever comes here. The host has
    // to notice what the path is without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Error e;
    EXPECT_EQ(spyr_read_settings(fifo.c_str(), ".", e.out()), nullptr);
    EXPECT_EQ(e.code(), SPYR_ERROR_UNREADABLE_FILE);
    EXPECT_FALSE(e.message().empty());
    EXPECT_EQ(e.message().find(fifo), std::string::npos) << "the host names its file itself";
    // Generating a coil is refused as well. An absent file or a directory falls back to the
    // defaults, but a file that is there and cannot be read must not pass for one of those.
    EXPECT_FALSE(Generate(fifo, 0, e));
    EXPECT_EQ(e.code(), SPYR_ERROR_UNREADABLE_FILE);
}
#endif

TEST(MeshApiSettings, WrittenFilesReadBackWithTheirSeparator) {
    // The turns have a fraction, so the separator shows up in the text, and one value is negative.
    const double values[spyr::kSetupKeyCount] = {45.5, 60, 8, 3, 250, 170, 40, -1, 5, 3, 1, 0, 1, 0};
    TempDir dir;
    for (const std::string& sep : kSeparators) {
        Error e;
        const std::string text = Take(spyr_settings_text(values, spyr::kSetupKeyCount, sep.c_str(), e.out()));
        // The line breaks around the entry make sure that it is a whole line and not part of a
        // longer key or number.
        EXPECT_NE(text.find("\nTotalCoils=45" + sep + "5\n"), std::string::npos) << text;
        const std::string file = dir.Write("written.ini", text);
        const Json read = Parsed(spyr_read_settings(file.c_str(), sep.c_str(), e.out()));
        EXPECT_TRUE(read["notes"].empty()) << sep;
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) EXPECT_EQ(read["keys"][k]["value"], values[k]) << k;
    }
    Error e;
    // The count has to be exactly the number of keys: 13 values for 14 keys are refused and not
    // filled up with defaults.
    EXPECT_EQ(spyr_settings_text(values, spyr::kSetupKeyCount - 1, ".", e.out()), nullptr);
    EXPECT_EQ(e.code(), SPYR_ERROR_ARGUMENT);
    double wrong[spyr::kSetupKeyCount];
    std::copy(std::begin(values), std::end(values), wrong);
    // The flag alone is spoiled, so the message below has to name the one key at fault.
    wrong[spyr::kIsCylinder] = 2;
    EXPECT_EQ(spyr_settings_text(wrong, spyr::kSetupKeyCount, ".", e.out()), nullptr);
    EXPECT_EQ(e.code(), SPYR_ERROR_VALUE);
    EXPECT_EQ(e.message(), "isCylinder cannot hold its value");
}

// --- Coils -------------------------------------------------------------

std::vector<float> Positions(const Coil& coil) {
    size_t n = 0;
    const float* p = spyr_coil_positions(coil.get(), &n);
    // Copied, so the result can be compared after the coil has answered other calls. n counts
    // single floats and not points, three to a vertex; for a null coil both p and n would be zero
    // and the result empty.
    return std::vector<float>(p, p + n);
}

std::vector<std::uint32_t> Indices(const Coil& coil) {
    size_t n = 0;
    // Three indices to a triangle, each the number of a vertex and not an offset into the floats.
    const std::uint32_t* p = spyr_coil_indices(coil.get(), &n);
    return std::vector<std::uint32_t>(p, p + n);
}

std::vector<float> Uvs(const Coil& coil) {
    size_t n = 0;
    // Two floats for every triangle corner and not for every vertex, so this list runs alongside
    // the indices and not alongside the positions.
    const float* p = spyr_coil_uvs(coil.get(), &n);
    return std::vector<float>(p, p + n);
}

// A coil owns its answers: they live until it is freed, whatever is
// generated, exported or freed meanwhile.
TEST(MeshApiCoil, OwnsItsResultsUntilItIsFreed) {
    TempDir dir;
    Error e;
    Coil a = Generate(dir.Write("a.ini", "[Setup]\nCoilAR=4\nShapeNum=2\n"), 10, e);
    ASSERT_TRUE(a) << e.message();
    // Both the pointer and a copy of its text are kept: the pointer shows later that the answer
    // has not moved, the copy that its bytes have not changed.
    const char* facts = spyr_coil_facts(a.get());
    const std::string factsBefore = facts;
    const std::vector<float> positions = Positions(a);
    size_t size = 0;
    const char* stl = spyr_coil_export(a.get(), "stl", &size, e.out());
    ASSERT_NE(stl, nullptr);
    const std::string stlBefore(stl, size);

    Coil b = Generate(dir.Write("b.ini", "[Setup]\nCoilAR=6\n"), 0, e);
    ASSERT_TRUE(b);
    // The negative scale is what fails here; an absent file alone would give the default coil.
    EXPECT_FALSE(Generate(dir.File("absent.ini"), -1, e));  // a failure meanwhile
    size_t other = 0;
    ASSERT_NE(spyr_coil_export(b.get(), "stl", &other, e.out()), nullptr);
    // Another format from the same coil must not disturb the STL bytes already handed out, so an
    // export cannot reuse one shared buffer.
    ASSERT_NE(spyr_coil_export(a.get(), "obj", &other, e.out()), nullptr);
    // Freed before anything of the first coil is looked at again; memory shared between the two
    // would show up below.
    b.reset();

    EXPECT_EQ(spyr_coil_facts(a.get()), facts);
    EXPECT_EQ(std::string(facts), factsBefore);
    EXPECT_EQ(Positions(a), positions);
    EXPECT_EQ(std::string(stl, size), stlBefore);
    // The same export again is the same bytes at the same place.
    size_t again = 0;
    // The pointer is compared, not just the content: the coil keeps a format's bytes once they are
    // made and hands the same ones out again.
    EXPECT_EQ(spyr_coil_export(a.get(), "stl", &again, e.out()), stl);
    EXPECT_EQ(again, size);
    EXPECT_EQ(Facts(a)["grid"], Json::array({17, 65}));
}

TEST(MeshApiCoil, FactsMeshAndFilesAgree) {
    TempDir dir;
    Error e;
    const Coil coil = Generate(dir.Write("s.ini", "[Setup]\nCoilAR=1\nShapeNum=3\n"), 2.5, e);
    ASSERT_TRUE(coil) << e.message();
    const Json facts = Facts(coil);
    EXPECT_EQ(facts["grid"], Json::array({65, 17}));
    EXPECT_EQ(facts["unit"], "mm");
    EXPECT_EQ(facts["scale"], 2.5);
    EXPECT_EQ(facts["closed"], true);
    EXPECT_EQ(facts["warnings"], Json::array());
    EXPECT_EQ(facts["warning"], "");
    const std::size_t vertices = facts["vertices"], triangles = facts["triangles"];
    EXPECT_EQ(Positions(coil).size(), 3 * vertices);
    EXPECT_EQ(Indices(coil).size(), 3 * triangles);
    // A vertex on the seam needs two different u, which a list with one pair per vertex could not
    // hold, hence two floats times three corners per triangle.
    EXPECT_EQ(Uvs(coil).size(), 2 * 3 * triangles);
    // Fatal, so a broken mesh is reported once and not for thousands of indices.
    for (const std::uint32_t i : Indices(coil)) ASSERT_LT(i, vertices);
    for (const char* key : {"wireTop", "wireBtm", "coilTop", "coilBtm", "freeHeight", "turns", "pitch", "volume"}) {
        EXPECT_TRUE(facts["spring"][key].is_number()) << key;
    }
    EXPECT_NE(facts["info"].get<std::string>().find("grid:         65 x 17"), std::string::npos);

    const struct {
        const char* format;
        std::string head;
    } formats[] = {{"stl", "spyr coil, binary STL"},
                   {"obj", "# spyr coil: " + std::to_string(vertices) + " vertices\n"},
                   {"ply", "ply\nformat binary_little_endian 1.0\n"},
                   {"svg", "<svg "}};
    for (const auto& f : formats) {
        size_t size = 0;
        const char* bytes = spyr_coil_export(coil.get(), f.format, &size, e.out());
        ASSERT_NE(bytes, nullptr) << f.format;
        // The smaller of the two lengths is taken, so a file shorter than its expected beginning
        // fails the comparison and is not read past its end.
        EXPECT_EQ(std::string(bytes, std::min(size, f.head.size())), f.head) << f.format;
    }
    size_t size = 0;
    const char* stl = spyr_coil_export(coil.get(), "stl", &size, e.out());
    // Binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes for each triangle:
    // twelve floats and a two-byte attribute. Two triangles would make 184 bytes.
    EXPECT_EQ(size, 84 + 50 * triangles);
    std::uint32_t count = 0;
    // The count is copied out because nothing promises that the bytes are aligned for a 32-bit
    // read. STL stores it with the low byte first, so the comparison relies on a machine that does
    // the same.
    std::memcpy(&count, stl + 80, 4);
    EXPECT_EQ(count, triangles);
    // An unknown format is its own error, not an empty file.
    for (const char* unknown : {"", "STL", "stl ", "x3d"}) {
        // Format names are matched exactly: capitals or a trailing space make them unknown. The
        // size starts at 7 again to show that the refusal sets it to 0.
        size = 7;
        EXPECT_EQ(spyr_coil_export(coil.get(), unknown, &size, e.out()), nullptr) << unknown;
        EXPECT_EQ(e.code(), SPYR_ERROR_UNKNOWN_FORMAT) << unknown;
        EXPECT_EQ(size, 0u);
    }
}

// Per triangle corner, the grid point it came from: the corner's position
// is that point's, and the seam's two ends keep their own u.
TEST(MeshApiCoil, EachCornerCarriesTheGridPointItCameFrom) {
    TempDir dir;
    for (const char* settings :
         {"", "CoilAR=6\nShapeNum=2\n", "isCylinder=1\nCoilAR=4\n", "Clockwize=-1\nCoilAR=2\nShapeNum=1\n"}) {
        const std::string path = dir.Write("s.ini", std::string("[Setup]\n") + settings);
        Error e;
        const Coil coil = Generate(path, 0, e);
        ASSERT_TRUE(coil) << e.message();
        Record record;
        // The plug-in is run a second time, directly and on the same file, to have the grid that
        // the coil was made from. The scale above is 0, so positions stay in model units and can
        // be compared with the grid as they are.
        Exec(path, record);
        const int nu = record->ProfileCount, nv = record->RowCount;
        const std::vector<float> positions = Positions(coil), uvs = Uvs(coil);
        const std::vector<std::uint32_t> indices = Indices(coil);
        ASSERT_EQ(uvs.size(), 2 * indices.size()) << settings;
        bool seamStart = false, seamEnd = false;
        for (std::size_t corner = 0; corner < indices.size(); ++corner) {
            // u and v run from 0 to 1 across the steps between points, one fewer than the points:
            // with 33 of them, u = 0.25 is point 0.25 * 32 = 8. The corner's own number picks the
            // uv pair, while its position is found through the index.
            const double u = uvs[2 * corner] * (nu - 1.0), v = uvs[2 * corner + 1] * (nv - 1.0);
            const long gu = std::lround(u), gv = std::lround(v);
            ASSERT_NEAR(u, static_cast<double>(gu), 1e-3) << settings << " corner " << corner;
            ASSERT_NEAR(v, static_cast<double>(gv), 1e-3) << settings << " corner " << corner;
            // Fatal and ahead of the lookup below, since gu and gv are used directly as indices
            // into the grid.
            ASSERT_TRUE(gu >= 0 && gu < nu && gv >= 0 && gv < nv) << settings;
            const SpyrDbl3D& p = record->Grid[gu][gv];
            const float* q = &positions[3 * indices[corner]];
            // Positions are floats and the grid holds doubles, so they agree to within rounding
            // and not exactly.
            EXPECT_NEAR(q[0], p.x, 1e-5) << settings << " corner " << corner;
            EXPECT_NEAR(q[1], p.y, 1e-5) << settings << " corner " << corner;
            EXPECT_NEAR(q[2], p.z, 1e-5) << settings << " corner " << corner;
            // Column 0 and column nu - 1 lie at the same place, so the position checks cannot tell
            // them apart. Seeing both numbers shows that the strip closing the profile runs up to
            // u = 1 and does not jump back to 0.
            seamStart = seamStart || gu == 0;
            seamEnd = seamEnd || gu == nu - 1;
        }
        EXPECT_TRUE(seamStart && seamEnd) << settings;
    }
}

// What a plug-in that breaks the record's contract does, after a real
// generation; the exec below is such a plug-in.
void (*g_spoil)(SpyrPassRecord&) = nullptr;

void SPYR_CALL SpoilingExec(const SpyrChar16* const* pathRef, SpyrPassRecord* record) {
    // The real plug-in fills the record first, so the one breach added afterwards is the only
    // thing wrong with it. The exec signature has no room for an argument of the test's own;
    // g_spoil carries it and has to be set before the call.
    LoadPlugin().exec(pathRef, record);
    g_spoil(*record);
}

void SPYR_CALL SilentExec(const SpyrChar16* const*, SpyrPassRecord*) {}

TEST(MeshApiCoil, ARecordOutsideTheContractIsRefusedBeforeItIsUsed) {
    // constexpr, so that the lambdas below can use both without capturing them; a lambda with a
    // capture would not convert to the plain function pointer that the table holds.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The counts include the values just outside the range, 0 and 258, and the smallest 32-bit
    // integer. With both counts at 600 the profile's is the one named. Grid[32][32] is the last
    // point of the default 33 by 33 grid, so the check has to reach the very end.
    const struct {
        const char* breach;
        void (*spoil)(SpyrPassRecord&);
    } cases[] = {
        {"SurfaceKind is 1, neither 0 nor 3", [](SpyrPassRecord& r) { r.SurfaceKind = 1; }},
        {"SurfaceKind is 255, neither 0 nor 3", [](SpyrPassRecord& r) { r.SurfaceKind = 255; }},
        {"ProfileCount is 600, outside 1 to 257", [](SpyrPassRecord& r) { r.ProfileCount = r.RowCount = 600; }},
        {"RowCount is 258, outside 1 to 257", [](SpyrPassRecord& r) { r.RowCount = 258; }},
        {"ProfileCount is 0, outside 1 to 257", [](SpyrPassRecord& r) { r.ProfileCount = 0; }},
        {"RowCount is -1, outside 1 to 257", [](SpyrPassRecord& r) { r.RowCount = -1; }},
        {"ProfileCount is -2147483648, outside 1 to 257",
         [](SpyrPassRecord& r) { r.ProfileCount = std::numeric_limits<std::int32_t>::min(); }},
        {"Grid[5][7] is not a finite point", [](SpyrPassRecord& r) { r.Grid[5][7].y = nan; }},
        {"Grid[32][32] is not a finite point", [](SpyrPassRecord& r) { r.Grid[32][32].z = -inf; }},
    };
    for (const auto& c : cases) {
        g_spoil = c.spoil;
        Error e;
        EXPECT_FALSE(Generate(&SpoilingExec, "", 0, e)) << c.breach;
        EXPECT_EQ(e.code(), SPYR_ERROR_BROKEN_RECORD) << c.breach;
        EXPECT_NE(e.message().find(std::string("broke its contract: ") + c.breach), std::string::npos) << e.message();
        EXPECT_EQ(e.message().compare(0, 12, "the plug-in "), 0) << e.message();
        // "the plug-in " is 12 characters long. With no name after it " broke" would start at 11,
        // so anything beyond 12 means that a name stands in between.
        EXPECT_GT(e.message().find(" broke"), 12u) << "named by its file: " << e.message();
    }
    // Points outside the written grid are not the host's business.
    g_spoil = [](SpyrPassRecord& r) { r.Grid[200][200].x = std::numeric_limits<double>::quiet_NaN(); };
    Error e;
    // The default grid is 33 by 33, so point 200, 200 lies far outside what the record's counts
    // cover.
    EXPECT_TRUE(Generate(&SpoilingExec, "", 0, e)) << e.message();
    // A plug-in that writes nothing could not read the file.
    EXPECT_FALSE(Generate(&SilentExec, "", 0, e));
    EXPECT_EQ(e.code(), SPYR_ERROR_PLUGIN_FAILED);
}

TEST(MeshApiCoil, ScalesThatAreNoScaleAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // NaN needs a check of its own, because every ordering comparison with it is false and a plain
    // test for scale < 0 would let it through. -1e-300 shows that even the slightest negative
    // number is refused and not rounded to zero.
    for (const double scale : {nan, -nan, -1.0, -1e-300, inf, -inf}) {
        Error e;
        EXPECT_FALSE(Generate("", scale, e)) << scale;
        EXPECT_EQ(e.code(), SPYR_ERROR_SCALE) << scale;
    }
    // Zero means that no scale was given, not that the coil shrinks to nothing. Negative zero
    // compares equal to zero and is treated alike.
    for (const double scale : {0.0, -0.0}) {
        Error e;
        const Coil coil = Generate("", scale, e);
        ASSERT_TRUE(coil) << scale;
        EXPECT_EQ(Facts(coil)["unit"], "model units");
        EXPECT_EQ(Facts(coil)["scale"], 0.0);
    }
    // Too large for the files' numbers: its own code, in words that are not
    // spyr's (it has a --scale option; a host of this face need not).
    Error e;
    // 1e300 is a fine double, but the scaled coordinates are far beyond the largest float, about
    // 3.4e38.
    EXPECT_FALSE(Generate("", 1e300, e));
    EXPECT_EQ(e.code(), SPYR_ERROR_SCALE_TOO_LARGE);
    EXPECT_EQ(e.message().find("--scale"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("a scale of 1e+300"), std::string::npos) << e.message();
    // Tiny: a warning with its code.
    const Coil tiny = Generate("", 1e-300, e);
    ASSERT_TRUE(tiny) << e.message();
    const Json facts = Facts(tiny);
    // Fatal, because the next line takes the first warning.
    ASSERT_FALSE(facts["warnings"].empty());
    EXPECT_EQ(facts["warnings"][0]["code"], "scale-precision");
    EXPECT_EQ(facts["warning"].get<std::string>().find("--scale"), std::string::npos) << facts["warning"];
}

// Each warning by itself, with its code; "warning" has them all in a line.
TEST(MeshApiCoil, WarningsCarryTheirCodes) {
    TempDir dir;
    const struct {
        const char* settings;
        double scale;
        std::vector<std::string> codes;
    } cases[] = {
        {"", 10, {}},
        {"Clockwize=1000000\n", 0, {"float-precision", "shape"}},
        {"Clockwize=1000000\n", 1e-300, {"scale-precision", "float-precision", "shape"}},
        {"WidthTop=0\nWidthBtm=0\n", 0, {"shape"}},
    };
    for (const auto& c : cases) {
        Error e;
        // The same file name is written anew for each case, and the host reads it during this
        // call, so the cases do not mix.
        const Coil coil = Generate(dir.Write("s.ini", std::string("[Setup]\n") + c.settings), c.scale, e);
        ASSERT_TRUE(coil) << c.settings << e.message();
        const Json facts = Facts(coil);
        std::vector<std::string> codes;
        std::string line;
        for (const Json& w : facts["warnings"]) {
            codes.push_back(w["code"]);
            // Joins the messages with "; " in the order they are listed, which is what the single
            // "warning" text has to equal; with no warnings both are empty.
            line += (line.empty() ? "" : "; ") + w["message"].get<std::string>();
        }
        EXPECT_EQ(codes, c.codes) << c.settings << " at " << c.scale;
        EXPECT_EQ(facts["warning"], line) << c.settings << " at " << c.scale;
    }
}

TEST(MeshApiCoil, PathsTheHostCannotHandOver) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("sub")));
    Error e;
    // No such file exists, and an absent file would quietly give the defaults. Getting an error
    // shows that the path's text is judged before the file is looked for.
    EXPECT_FALSE(Generate(dir.File("\xFF.ini"), 0, e));
    EXPECT_EQ(e.code(), SPYR_ERROR_PATH_NOT_UTF8);
    // No file, or a directory: the built-in defaults, as the plug-in has them.
    for (const std::string& path : {dir.File("absent.ini"), dir.File("sub"), std::string()}) {
        const Coil coil = Generate(path, 0, e);
        ASSERT_TRUE(coil) << path << ": " << e.message();
        EXPECT_EQ(Facts(coil)["grid"], Json::array({33, 33})) << path;
        // The 33 by 33 points merge into 994 vertices: the seam joins the profile's first and last
        // point, leaving 32, and each of the two end rows is a single point, so 32 * 31 + 2 = 994.
        EXPECT_EQ(Facts(coil)["vertices"], 994) << path;
    }
}

#ifndef _WIN32
// POSIX: the copy's folder from TMPDIR. On Windows it is GetTempPathW's,
// and test_wine.py checks that no copy is left there.
// The plug-in's copy of the settings, and the user's file rewritten while
// the host works: the plug-in and the spring's facts still read the same
// bytes, those the host read.
std::string g_userFile, g_rewrite, g_handedPath;

void SPYR_CALL RewritingExec(const SpyrChar16* const* pathRef, SpyrPassRecord* record) {
    // Overwrites the user's file before the real plug-in runs. Had the plug-in been handed the
    // user's own path, it would now read the new settings.
    WriteBytes(g_userFile, g_rewrite);
    g_handedPath.clear();
    // A null path leaves the text empty. Each UTF-16 unit is cut down to one char, which keeps a
    // path intact as long as it is plain ASCII.
    for (const SpyrChar16* c = *pathRef; c != nullptr && *c != 0; ++c) g_handedPath += static_cast<char>(*c);
    LoadPlugin().exec(pathRef, record);
}

TEST(MeshApiCoil, TheSettingsFileIsReadOnce) {
    // Two folders: one for the user's file, the other to stand in for TMPDIR, so the place of the
    // plug-in's copy can be checked.
    TempDir dir, tmp;
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, since changing the environment may invalidate the pointer from getenv.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    g_userFile = dir.Write("s.ini", "[Setup]\nTotalCoils=40\nWidthTop=20\n");
    // Differs from the first text in everything checked below: it would give 2 turns, a thicker
    // wire and a 65 by 17 grid.
    g_rewrite = "[Setup]\nTotalCoils=20\nWidthTop=60\nCoilAR=1\n";
    Error e;
    const Coil coil = Generate(&RewritingExec, g_userFile, 0, e);
    // TMPDIR is put back before the first fatal check, which would otherwise leave the test and
    // the changed variable behind for the tests after it.
    if (saved != nullptr)
        ::setenv("TMPDIR", before.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(coil) << e.message();
    EXPECT_EQ(ReadBytes(g_userFile), g_rewrite) << "the file was rewritten during the call";
    const Json facts = Facts(coil);
    EXPECT_EQ(facts["grid"], Json::array({33, 33})) << "the plug-in read what the host read";
    // TotalCoils counts tenths of a turn, so 40 is 4 turns; the rewritten file's 20 would be 2.
    EXPECT_EQ(facts["spring"]["turns"], 4.0);
    EXPECT_DOUBLE_EQ(facts["spring"]["wireTop"].get<double>(), 20 / 128.0);
    EXPECT_EQ(facts["vertices"], 994);
    // Its copy was private and is gone.
    EXPECT_NE(g_handedPath, g_userFile);
    // The comparison takes in the slash after the folder, so a neighbouring folder whose name
    // merely begins the same does not match.
    EXPECT_EQ(g_handedPath.compare(0, tmp.path().size() + 1, tmp.path() + "/"), 0) << g_handedPath;
    // access returns 0 for a path that exists; anything else here means that the copy was deleted
    // by the end of the call.
    EXPECT_NE(::access(g_handedPath.c_str(), F_OK), 0);
    // No file: the plug-in is handed no path at all.
    const Coil defaults = Generate(&RewritingExec, dir.File("absent.ini"), 0, e);
    ASSERT_TRUE(defaults);
    // RewritingExec clears this text on every run, so it is empty because of this call and does
    // not still hold the path from the first one.
    EXPECT_EQ(g_handedPath, "");
    EXPECT_EQ(Facts(defaults)["grid"], Json::array({33, 33}));
}
#endif

}  // namespace
}  // namespace spyr_test
