// The C interface (spyr_mesh.h) on random keys, texts, separators, values
// and settings files, in the C locale or one with another decimal mark: every
// answer and every error message must be UTF-8, every JSON answer must parse
// (nlohmann's reader judges both), no call may fail as "internal", and a
// number written must read back with the same separator.
#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capi/spyr_mesh.h"
#include "settings/SetupKeys.h"
#include "settings/ValueForms.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

namespace {

using Json = nlohmann::json;

// The input, taken from the front.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    double Double() {
        double v = 0;
        const std::size_t n = size_ < sizeof v ? size_ : sizeof v;
        std::memcpy(&v, data_, n);
        data_ += n;
        size_ -= n;
        return v;
    }
    // Up to `limit` bytes.
    std::string Text(std::size_t limit) {
        const std::size_t n = Byte() % (limit + 1);
        const std::size_t take = n < size_ ? n : size_;
        std::string out(reinterpret_cast<const char*>(data_), take);
        data_ += take;
        size_ -= take;
        return out;
    }
    std::string Rest() {
        std::string out(reinterpret_cast<const char*>(data_), size_);
        size_ = 0;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The locales to run in: C always, the others where they are installed.
const std::vector<const char*>& Locales() {
    static const std::vector<const char*> locales = [] {
        std::vector<const char*> found = {"C"};
        for (const char* name : {"de_DE.UTF-8", "ps_AF.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) found.push_back(name);
        }
        std::setlocale(LC_ALL, "C");
        std::fprintf(stderr, "fuzz_capi: %zu locales\n", found.size());
        return found;
    }();
    return locales;
}

// UTF-8 text, as nlohmann's writer judges it (it refuses anything else).
void MustBeUtf8(const std::string& text) {
    try {
        (void)Json(text).dump();
    } catch (const Json::exception&) {
        std::abort();
    }
}

// Answers are judged in the C locale: nlohmann's own reader follows the
// process's decimal mark.
struct Judge {
    std::vector<std::string> json, text;
    struct Written {
        std::string text, separator;
        int key;  // -1: a bare decimal number
        double value;
    };
    std::vector<Written> written;
};

// Takes a call's answer or error; the slot is empty again afterwards.
void Collect(char* answer, spyr_error*& error, std::vector<std::string>& into) {
    if (answer != nullptr) {
        into.emplace_back(answer);
        spyr_free(answer);
        if (error != nullptr) std::abort();  // success leaves the slot alone
        return;
    }
    if (error == nullptr) std::abort();  // every failure says why
    if (spyr_error_code(error) == SPYR_ERROR_INTERNAL) {
        std::fprintf(stderr, "internal: %s\n", spyr_error_message(error));
        std::abort();
    }
    MustBeUtf8(spyr_error_message(error));
    if (*spyr_error_name(error) == '\0') std::abort();
    spyr_error_free(error);
    error = nullptr;
}

const char* const kSeparators[] = {".", ",", "\xD9\xAB", "", "5", "e", "..", "\xFF", " ", "/", "\xC2\xB7", "-"};

std::string PickSeparator(Input& in) {
    const std::uint8_t b = in.Byte();
    if (b < 0xF0) return kSeparators[b % (sizeof kSeparators / sizeof kSeparators[0])];
    return in.Text(4);
}

// The plug-in, its grid then cut to a corner of at most 9 x 9 points: the
// whole path runs (the file read once, the copy, the call, the record's
// check, the facts, the files), but the mesh's checks, which grow with the
// square of the faces and are slow under the sanitizers, stay quick.
void SPYR_CALL SmallerExec(const SpyrChar16* const* pathRef, SpyrPassRecord* record) {
    PluginExecHQ2(pathRef, record);
    if (record->ProfileCount > 9) record->ProfileCount = 9;
    if (record->RowCount > 9) record->RowCount = 9;
}

std::string SettingsPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/spyr-fuzz-capi-" + std::to_string(::getpid()) +
           ".ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = SettingsPath();
    Input in(data, size);
    const std::uint8_t choice = in.Byte();
    const std::vector<const char*>& locales = Locales();
    if (std::setlocale(LC_ALL, locales[choice % locales.size()]) == nullptr) std::abort();

    Judge judge;
    const int key = static_cast<int>(in.Byte() % 16) - 1;  // one beyond the keys on either side
    // A C string ends at its first NUL: the separator is what the calls see.
    const std::string picked = PickSeparator(in);
    const std::string sep = picked.substr(0, picked.find('\0'));
    const std::string text = in.Text(64);
    const double value = in.Double();
    spyr_error* error = nullptr;

    Collect(spyr_read_value(key, text.c_str(), sep.c_str(), &error), error, judge.json);
    Collect(spyr_read_entry_value(key, text.c_str(), sep.c_str(), &error), error, judge.json);
    Collect(spyr_read_scale(text.c_str(), sep.c_str(), &error), error, judge.json);
    char* written = spyr_value_text(key, value, sep.c_str(), &error);
    if (written != nullptr) judge.written.push_back({written, sep, key, value});
    Collect(written, error, judge.text);
    written = spyr_decimal_text(value, sep.c_str(), &error);
    if (written != nullptr) judge.written.push_back({written, sep, -1, value});
    Collect(written, error, judge.text);
    double values[14];
    for (double& v : values) v = (choice & 0x80) != 0 ? in.Double() : static_cast<double>(in.Byte() % 3);
    Collect(spyr_settings_text(values, 14, sep.c_str(), &error), error, judge.text);
    Collect(spyr_settings_text_scaled(values, 14, value, sep.c_str(), &error), error, judge.text);

    // A spring of the same numbers: designed, its keys and scale must make
    // a settings file.
    spyr_spring spring{};
    spring.coil_top = values[0], spring.coil_btm = values[1], spring.mean = choice & 1;
    spring.wire_top = values[2], spring.wire_btm = values[3], spring.free_height = values[4];
    spring.turns = values[5], spring.pitch = (choice & 2) != 0 ? values[6] : 0;
    spring.direction = (choice & 4) != 0 ? -1 : 1;
    spring.corners = (key + 1) % 9;  // 1 and 2 refused
    spring.rotated = choice & 8, spring.open = choice & 16;
    spring.resolution = (key + 1) % 9 - 2;  // -2 refused
    spyr_design* design = spyr_design_spring(&spring, &error);
    if (design == nullptr) {
        Collect(nullptr, error, judge.text);
    } else {
        if (!(std::isfinite(design->scale) && design->scale > 0)) std::abort();
        char* file = spyr_settings_text_scaled(design->values, 14, design->scale, ".", &error);
        if (file == nullptr) {
            std::fprintf(stderr, "a design's keys make no file: %s\n", spyr_error_message(error));
            std::abort();
        }
        Collect(file, error, judge.text);
        spyr_free(design);
    }

    // The rest is a settings file: read, and every so often generated.
    const std::uint8_t scale = in.Byte();
    const std::string file = in.Rest();
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        if (std::fwrite(file.data(), 1, file.size(), out) != file.size()) std::abort();
        std::fclose(out);
    } else {
        std::abort();
    }
    Collect(spyr_read_settings(path.c_str(), sep.c_str(), &error), error, judge.json);
    if ((choice & 0x40) != 0) {
        const double scales[] = {0, 10, 2.5, 1e-300, 1e300, NAN, -1};
        spyr_coil* coil = (choice & 0x20) != 0
                              ? spyr_coil_generate_file_scale(&SmallerExec, path.c_str(), scales[scale % 7], &error)
                              : spyr_coil_generate(&SmallerExec, path.c_str(), scales[scale % 7], &error);
        if (coil == nullptr) {
            Collect(nullptr, error, judge.json);
        } else {
            judge.json.emplace_back(spyr_coil_facts(coil));
            for (const char* format : {"obj", "svg"}) {
                size_t bytes = 0;
                const char* exported = spyr_coil_export(coil, format, &bytes, &error);
                if (exported == nullptr) {
                    Collect(nullptr, error, judge.text);
                } else {
                    judge.text.emplace_back(exported, bytes);
                }
            }
            spyr_coil_free(coil);
        }
    }
    ::unlink(path.c_str());

    std::setlocale(LC_ALL, "C");
    for (const std::string& answer : judge.json) {
        try {
            (void)Json::parse(answer);
        } catch (const Json::exception&) {
            std::fprintf(stderr, "not JSON: %s\n", answer.c_str());
            std::abort();
        }
    }
    for (const std::string& answer : judge.text) MustBeUtf8(answer);
    // A number written reads back to itself with its separator.
    for (const Judge::Written& w : judge.written) {
        double back = 0;
        const bool read = w.key < 0 ? spyr::ParseDecimal(w.text, w.separator, back)
                                    : spyr::ReadKeyValue(static_cast<spyr::SetupKey>(w.key), w.text, w.separator, back);
        if (!read || back != w.value) {
            std::fprintf(stderr, "%.17g written as \"%s\" reads back as %.17g\n", w.value, w.text.c_str(), back);
            std::abort();
        }
    }
    return 0;
}
