// The C face of the host side (spyr_mesh.h): each answer is the library's
// own code at work; this file checks the arguments, turns results into JSON
// and plain buffers, and turns every failure into an error for the caller.
#include "capi/spyr_mesh.h"

#include <locale.h>
#include <sys/stat.h>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capi/Json.h"
#include "capi/PluginCall.h"
#include "capi/ReadScale.h"
#include "capi/SettingsSnapshot.h"
#include "geometry/ARSet.h"
#include "geometry/wiSet.h"
#include "mesh/CoilMesh.h"
#include "mesh/Mesh.h"
#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"
#include "mesh/SpringFacts.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniLines.h"
#include "settings/IniText.h"
#include "settings/KeyCaptions.h"
#include "settings/SettingsFile.h"
#include "settings/SetupKeys.h"
#include "settings/SetupSection.h"
#include "settings/SetupText.h"
#include "settings/Utf.h"

struct spyr_error {
    spyr_code code;
    std::string message;
};

struct spyr_coil {
    std::string facts;
    spyr_mesh::Mesh mesh;
    double scale = 0;
    std::vector<float> positions, uvs;
    std::vector<std::uint32_t> indices;
    // Each format made once, when first asked for.
    std::string exports[4];
    bool exported[4] = {false, false, false, false};
};

namespace {

using spyr_capi::Json;

std::string Unreadable() { return Json().Object().Key("readable").Bool(false).End().text(); }

// Needs no memory of its own, so that running out can always be reported.
spyr_error kOutOfMemory = {SPYR_ERROR_OUT_OF_MEMORY, "out of memory"};

// A failure inside a call, reported to the caller as an error.
struct Failure {
    spyr_code code;
    std::string message;
};

// Copies the message inside, so that running out of memory for it is
// reported as just that.
void Report(spyr_error** error, spyr_code code, const char* message) noexcept {
    if (error == nullptr) return;
    spyr_error* made = &kOutOfMemory;
    if (code != SPYR_ERROR_OUT_OF_MEMORY) {
        try {
            made = new spyr_error{code, message};
        } catch (const std::bad_alloc&) {
        }
    }
    spyr_error_free(*error);
    *error = made;
}

// printf, which the mesh's info lines and warnings use, follows the
// process's locale; a host may have set one with another decimal mark. The
// calling thread reads numbers the C way for the length of a call.
class CNumbers {
public:
    CNumbers() {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c != static_cast<locale_t>(0)) saved_ = ::uselocale(c);
    }
    ~CNumbers() {
        if (saved_ != static_cast<locale_t>(0)) ::uselocale(saved_);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t saved_ = static_cast<locale_t>(0);
};

// Runs one call's body: its failures become the caller's error and NULL.
template <typename Body>
auto Call(spyr_error** error, Body&& body) noexcept -> decltype(body()) {
    const CNumbers numbers;
    try {
        return body();
    } catch (const Failure& f) {
        Report(error, f.code, f.message.c_str());
    } catch (const std::bad_alloc&) {
        Report(error, SPYR_ERROR_OUT_OF_MEMORY, "");
    } catch (const std::exception& e) {
        Report(error, SPYR_ERROR_INTERNAL, e.what());
    } catch (...) {
        Report(error, SPYR_ERROR_INTERNAL, "an unknown failure");
    }
    return nullptr;
}

// A text answer the caller owns and frees with spyr_free.
char* Answer(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) throw std::bad_alloc();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* Answer(const Json& json) { return Answer(json.text()); }

void Require(const void* pointer, const char* what) {
    if (pointer == nullptr) throw Failure{SPYR_ERROR_ARGUMENT, std::string(what) + " is NULL"};
}

std::string_view Separator(const char* separator) {
    Require(separator, "the separator");
    if (!spyr::UsableSeparator(separator)) {
        throw Failure{SPYR_ERROR_SEPARATOR,
                      "a decimal separator is one character that cannot be part of a number, such as \".\" or \",\""};
    }
    return separator;
}

spyr::SetupKey Key(int key) {
    if (key < 0 || key >= spyr::kSetupKeyCount) {
        throw Failure{SPYR_ERROR_ARGUMENT, "there is no key number " + std::to_string(key)};
    }
    return static_cast<spyr::SetupKey>(key);
}

const char* FormCode(spyr::ValueForm form) {
    switch (form) {
        case spyr::ValueForm::Decimal: return "decimal";
        case spyr::ValueForm::Integer: return "integer";
        case spyr::ValueForm::Flag: break;
    }
    return "flag";
}

// A key's value: a whole number where the key holds one.
Json& Value(Json& json, spyr::SetupKey key, double value) {
    if (spyr::kSetupKeys[key].form == spyr::ValueForm::Decimal) return json.Number(value);
    return json.Integer(static_cast<std::int64_t>(value));
}

// spyr_read_value's answer: the value, and its name where it has one.
std::string ValueAnswer(spyr::SetupKey key, std::string_view text, std::string_view separator) {
    double value = 0;
    if (!spyr::ReadKeyValue(key, text, separator, value)) return Unreadable();
    Json out;
    out.Object().Key("readable").Bool(true).Key("value");
    Value(out, key, value);
    // Both keys are integers: the value is a whole int32.
    if (key == spyr::kShapeNum) {
        const auto shape = static_cast<std::int32_t>(value);
        out.Key("name").String(spyr::CrossSectionName(shape)).Key("corners").Integer(spyr::CornerCount(shape));
    } else if (key == spyr::kCoilAR) {
        std::int32_t nu = 0, nv = 0;
        spyr::ARSet(static_cast<std::int32_t>(value), nu, nv);
        out.Key("name").String(std::to_string(nu) + " \xC3\x97 " + std::to_string(nv));
        out.Key("grid").Array().Integer(nu).Integer(nv).End();
    } else {
        out.Key("name").String("");
    }
    return out.End().text();
}

const char* EncodingName(spyr::IniEncoding e) {
    switch (e) {
        case spyr::IniEncoding::Utf8: return "UTF-8";
        case spyr::IniEncoding::Utf8WithMark: return "UTF-8 with byte-order mark";
        case spyr::IniEncoding::Utf16Le: return "UTF-16LE";
        case spyr::IniEncoding::Utf16Be: return "UTF-16BE";
    }
    return "";
}

const char* EncodingCode(spyr::IniEncoding e) {
    switch (e) {
        case spyr::IniEncoding::Utf8: return "utf-8";
        case spyr::IniEncoding::Utf8WithMark: return "utf-8-bom";
        case spyr::IniEncoding::Utf16Le: return "utf-16le";
        case spyr::IniEncoding::Utf16Be: return "utf-16be";
    }
    return "";
}

// At most `limit` bytes of UTF-8 `text`, cut where a character begins; "…"
// marks a cut.
std::string Shortened(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "\xE2\x80\xA6";
}

// A note for the user: its code, its words, then its details.
Json& Note(Json& json, const char* code, const std::string& message) {
    return json.Object().Key("code").String(code).Key("message").String(message);
}

constexpr std::size_t kShownText = 80;

std::string SettingsAnswer(const char* path, std::string_view separator) {
    spyr::FileBytes bytes;
    const char* reason = "";
    const spyr::FileStatus status = spyr::ReadSettingsFile(path, bytes, &reason);
    if (status == spyr::FileStatus::Unreadable) throw Failure{SPYR_ERROR_UNREADABLE_FILE, reason};
    struct stat st;
    const bool missing = status == spyr::FileStatus::Missing;
    const bool directory = missing && *path != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);

    std::string transcoded;
    const std::string_view raw = bytes.view();
    const std::string_view text = spyr::DecodeIniText(raw, transcoded);
    spyr::SetupValues values;
    spyr::ReadSetupValues(text, values);
    const std::string_view other = separator == "," ? "." : ",";
    const spyr::IniEncoding encoding = spyr::DetectIniEncoding(raw);
    // Text that is not valid in its encoding reads as empty: an empty
    // decoding of more than the byte-order mark.
    const bool invalid = text.empty() && raw.size() > spyr::IniMarkLength(encoding);

    // Each key as the plug-in reads it, and whether the other separator
    // would read it.
    struct Reading {
        bool readable = false, withOther = false;
        std::string shown;
        double value = 0;
    } readings[spyr::kSetupKeyCount];
    bool anyFound = false;
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        Reading& r = readings[k];
        r.value = spyr::kSetupKeys[k].defaultValue;
        if (!values.found[k]) continue;
        anyFound = true;
        const auto key = static_cast<spyr::SetupKey>(k);
        double ignored = 0;
        r.readable = spyr::ReadKeyValue(key, values.text[k], separator, r.value);
        r.withOther = !r.readable && spyr::ReadKeyValue(key, values.text[k], other, ignored);
        r.shown = Shortened(values.text[k], kShownText);
    }

    Json out;
    out.Object().Key("missing").Bool(missing).Key("directory").Bool(directory);
    out.Key("size").Integer(static_cast<std::int64_t>(raw.size()));
    out.Key("encoding").String(EncodingName(encoding)).Key("encodingCode").String(EncodingCode(encoding));
    out.Key("invalidText").Bool(invalid).Key("keys").Array();
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        const Reading& r = readings[k];
        out.Object().Key("key").String(spyr::kSetupKeys[k].name).Key("found").Bool(values.found[k]);
        if (values.found[k]) {
            out.Key("text").String(r.shown).Key("readable").Bool(r.readable);
            out.Key("otherSeparator").Bool(r.withOther);
        }
        Value(out.Key("value"), static_cast<spyr::SetupKey>(k), r.value);
        out.End();
    }
    out.End().Key("notes").Array();
    if (directory) {
        Note(out, "directory", "The path is a directory, not a settings file: every key takes its default.").End();
    } else if (missing) {
        Note(out, "no-file", "There is no settings file at this path: every key takes its default.").End();
    } else if (raw.empty()) {
        Note(out, "empty", "The file is empty: every key takes its default.").End();
    }
    if (invalid) {
        Note(out, "invalid-text",
             std::string("The file is not valid ") + EncodingName(encoding) +
                 " text, so the plug-in reads it as empty: every key takes its default.")
            .Key("encoding")
            .String(EncodingName(encoding))
            .End();
    }
    if (!raw.empty() && !invalid && !anyFound) {
        Note(out, "no-setup-keys",
             "The file has no [Setup] section with any of the fourteen keys: every key takes its default.")
            .End();
    }
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        const Reading& r = readings[k];
        if (!values.found[k] || r.readable) continue;
        const auto key = static_cast<spyr::SetupKey>(k);
        const std::string_view name = spyr::kSetupKeys[k].name;
        const std::string fallback = spyr::WriteKeyValue(key, spyr::kSetupKeys[k].defaultValue, separator);
        std::string message =
            std::string(name) + "=" + r.shown + " cannot be read, so the plug-in takes the default " + fallback + ".";
        if (r.withOther) {
            message += " It reads as a number with \xE2\x80\x9C" + std::string(other) +
                       "\xE2\x80\x9D as the decimal separator: if the file was written for such a locale, choose "
                       "that separator and read it again.";
        }
        Note(out, "unreadable-value", message).Key("key").String(name).Key("text").String(r.shown);
        out.Key("default").String(fallback).Key("otherSeparator").Bool(r.withOther).End();
    }
    return out.End().End().text();
}

// The library file the entry point lives in, where the loader can tell.
std::string PluginName(PluginExecHQ2Fn exec) {
#if !defined(__EMSCRIPTEN__)
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(exec), &info) != 0 && info.dli_fname != nullptr &&
        spyr::IsValidUtf8(info.dli_fname)) {
        return std::string("the plug-in ") + info.dli_fname;
    }
#else
    (void)exec;
#endif
    return "the plug-in";
}

// The mesh code names the scale as spyr's option; a host of this face has
// its own words for it.
std::string WithoutOption(std::string text) {
    const std::string option = "--scale ";
    for (std::size_t at; (at = text.find(option)) != std::string::npos;) text.replace(at, option.size(), "a scale of ");
    return text;
}

Json& Point(Json& json, const spyr_mesh::Vec3& p) { return json.Array().Number(p.x).Number(p.y).Number(p.z).End(); }

std::string FactsJson(const SpyrPassRecord& record, const spyr_mesh::CoilMesh& coil, double scale) {
    const spyr_mesh::SpringFacts& f = coil.facts;
    const spyr_mesh::MeshStats& s = coil.stats;
    // The numbers' warnings apart, each with its code: the floats' loss
    // closes the line when there is one.
    std::string numbers = coil.scaleWarning;
    numbers.resize(numbers.size() - coil.floatWarning.size());
    while (!numbers.empty() && (numbers.back() == ' ' || numbers.back() == ';')) numbers.pop_back();
    const std::string scaleWarning = WithoutOption(numbers);
    std::string warning = WithoutOption(coil.scaleWarning);
    if (!coil.shapeWarning.empty()) warning += (warning.empty() ? "" : "; ") + coil.shapeWarning;

    Json out;
    out.Object().Key("info").String(WithoutOption(spyr_mesh::MeshInfo(record, coil.mesh, s, f, scale)));
    out.Key("unit").String(spyr_mesh::UnitName(scale)).Key("scale").Number(scale);
    out.Key("grid").Array().Integer(record.ProfileCount).Integer(record.RowCount).End();
    out.Key("cylinder").Bool(coil.mesh.cylinder);
    out.Key("vertices").Integer(static_cast<std::int64_t>(coil.mesh.vertices.size()));
    out.Key("triangles").Integer(static_cast<std::int64_t>(coil.mesh.triangles.size()));
    out.Key("closed").Bool(s.closed).Key("volume").Number(s.volume);
    Point(out.Key("min"), s.min);
    Point(out.Key("max"), s.max);
    out.Key("warning").String(warning).Key("warnings").Array();
    if (!scaleWarning.empty()) Note(out, "scale-precision", scaleWarning).End();
    if (!coil.floatWarning.empty()) Note(out, "float-precision", coil.floatWarning).End();
    if (!coil.shapeWarning.empty()) Note(out, "shape", coil.shapeWarning).End();
    out.End().Key("spring").Object();
    out.Key("wireTop").Number(f.wireTop).Key("wireBtm").Number(f.wireBtm);
    out.Key("coilTop").Number(f.coilTop).Key("coilBtm").Number(f.coilBtm);
    out.Key("freeHeight").Number(f.freeHeight).Key("turns").Number(f.turns).Key("pitch").Number(f.pitch);
    out.Key("volume").Number(s.volume);
    return out.End().End().text();
}

std::unique_ptr<spyr_coil> Generate(PluginExecHQ2Fn exec, const char* path, double scale) {
    if (exec == nullptr) throw Failure{SPYR_ERROR_ARGUMENT, "the plug-in entry point is NULL"};
    Require(path, "the path");
    if (!(std::isfinite(scale) && scale >= 0)) {
        throw Failure{SPYR_ERROR_SCALE, "a scale is a positive finite number of millimetres per model unit, or 0"};
    }
    if (scale == 0) scale = 0;  // -0 as well: model units
    if (!spyr::IsValidUtf8(path)) {
        throw Failure{SPYR_ERROR_PATH_NOT_UTF8, "the path is not UTF-8, so the plug-in cannot be given it"};
    }
    // Read once: the plug-in gets a copy of these bytes, and the spring's
    // facts are computed from them.
    spyr::FileBytes bytes;
    const char* reason = "";
    const spyr::FileStatus status = spyr::ReadSettingsFile(path, bytes, &reason);
    if (status == spyr::FileStatus::Unreadable) throw Failure{SPYR_ERROR_UNREADABLE_FILE, reason};
    const spyr::ShapeSettingsRecord handed = spyr_mesh::HandedSettings(bytes.view());

    std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord);
    std::string breach;
    spyr_capi::CallOutcome outcome;
    {
        spyr_capi::SettingsSnapshot snapshot;
        std::string handedPath;  // none: the built-in defaults
        if (status == spyr::FileStatus::Read) {
            std::string error, note;
            if (!snapshot.Create(bytes.view(), error, note)) throw Failure{SPYR_ERROR_TEMPORARY_FILE, error};
            handedPath = snapshot.path();
        }
        outcome = spyr_capi::CallPlugin(exec, handedPath, *record, &breach);
    }
    switch (outcome) {
        case spyr_capi::CallOutcome::Generated: break;
        case spyr_capi::CallOutcome::Unreadable:
            throw Failure{SPYR_ERROR_PLUGIN_FAILED, "the plug-in could not read the settings file"};
        case spyr_capi::CallOutcome::PathNotUtf8:
            throw Failure{SPYR_ERROR_PATH_NOT_UTF8, "the path is not UTF-8, so the plug-in cannot be given it"};
        case spyr_capi::CallOutcome::BrokenRecord:
            throw Failure{SPYR_ERROR_BROKEN_RECORD, PluginName(exec) + " broke its contract: " + breach};
    }

    // Any format may be exported from here: STL's floats as well as doubles.
    spyr_mesh::CoilMesh made = spyr_mesh::MakeCoilMesh(*record, handed, scale, true, true);
    if (!made.refusal.empty()) throw Failure{SPYR_ERROR_SCALE_TOO_LARGE, WithoutOption(made.refusal)};

    auto coil = std::make_unique<spyr_coil>();
    coil->facts = FactsJson(*record, made, scale);
    coil->scale = scale;
    for (const spyr_mesh::Vec3& v : made.mesh.vertices) {
        coil->positions.insert(coil->positions.end(),
                               {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    }
    for (const auto& t : made.mesh.triangles) coil->indices.insert(coil->indices.end(), t.begin(), t.end());
    // A triangle needs two grid points in each direction, so neither count
    // less one is 0 here.
    const auto nu = static_cast<std::uint32_t>(record->ProfileCount);
    const double lastU = nu - 1.0, lastV = record->RowCount - 1.0;
    for (const auto& corners : made.mesh.triangleGridPoints) {
        for (const std::uint32_t point : corners) {
            const std::uint32_t u = point % nu, v = point / nu;
            coil->uvs.push_back(static_cast<float>(u / lastU));
            coil->uvs.push_back(static_cast<float>(v / lastV));
        }
    }
    coil->mesh = std::move(made.mesh);
    return coil;
}

const char* const kFormats[] = {"stl", "obj", "ply", "svg"};

std::string Export(const spyr_coil& coil, int format) {
    switch (format) {
        case 0: return spyr_mesh::WriteStl(coil.mesh);
        case 1: return spyr_mesh::WriteObj(coil.mesh);
        case 2: return spyr_mesh::WritePly(coil.mesh);
        default: return spyr_mesh::WriteSvg(coil.mesh, spyr_mesh::UnitName(coil.scale));
    }
}

template <typename T>
const T* Buffer(const std::vector<T>& buffer, size_t* count) {
    if (count != nullptr) *count = buffer.size();
    return buffer.data();
}

// No coil: nothing.
template <typename T>
const T* Buffer(std::nullptr_t, size_t* count) {
    if (count != nullptr) *count = 0;
    return nullptr;
}

}  // namespace

extern "C" {

const char* spyr_code_name(int code) {
    switch (code) {
        case SPYR_OK: return "ok";
        case SPYR_ERROR_ARGUMENT: return "argument";
        case SPYR_ERROR_OUT_OF_MEMORY: return "out-of-memory";
        case SPYR_ERROR_SEPARATOR: return "separator";
        case SPYR_ERROR_VALUE: return "value";
        case SPYR_ERROR_SCALE: return "scale";
        case SPYR_ERROR_SCALE_TOO_LARGE: return "scale-too-large";
        case SPYR_ERROR_UNREADABLE_FILE: return "unreadable-file";
        case SPYR_ERROR_PATH_NOT_UTF8: return "path-not-utf8";
        case SPYR_ERROR_TEMPORARY_FILE: return "temporary-file";
        case SPYR_ERROR_PLUGIN_FAILED: return "plugin-failed";
        case SPYR_ERROR_BROKEN_RECORD: return "broken-record";
        case SPYR_ERROR_UNKNOWN_FORMAT: return "unknown-format";
        case SPYR_ERROR_INTERNAL: return "internal";
        default: return "";
    }
}

spyr_code spyr_error_code(const spyr_error* error) { return error != nullptr ? error->code : SPYR_OK; }

const char* spyr_error_name(const spyr_error* error) { return spyr_code_name(spyr_error_code(error)); }

const char* spyr_error_message(const spyr_error* error) { return error != nullptr ? error->message.c_str() : ""; }

void spyr_error_free(spyr_error* error) {
    if (error != &kOutOfMemory) delete error;
}

void spyr_free(void* answer) { std::free(answer); }

const char* spyr_version(void) { return SPYR_VERSION; }

int spyr_version_number(void) { return SPYR_MESH_VERSION_NUMBER; }

const char* spyr_decimal_separator(void) {
    // Held NUL-terminated for C callers; the locale's mark is a few bytes.
    static const struct Held {
        char bytes[16] = {};
        Held() {
            const std::string_view s = spyr::LocaleDecimalSeparator();
            std::memcpy(bytes, s.data(), s.size() < sizeof bytes ? s.size() : sizeof bytes - 1);
        }
    } held;
    return held.bytes;
}

char* spyr_key_table(spyr_error** error) {
    return Call(error, [&] {
        Json table;
        table.Array();
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
            const spyr::SetupKeySpec& key = spyr::kSetupKeys[k];
            const spyr::KeyCaption& caption = spyr::CaptionOf(static_cast<spyr::SetupKey>(k));
            table.Object().Key("key").String(key.name);
            table.Key("form").String(spyr::FormName(key.form)).Key("formCode").String(FormCode(key.form));
            table.Key("default").Integer(key.defaultValue);
            table.Key("label").String(caption.label).Key("help").String(caption.help);
            table.Key("sliderMin").Integer(caption.sliderMin).Key("sliderMax").Integer(caption.sliderMax).End();
        }
        return Answer(table.End());
    });
}

char* spyr_read_value(int key, const char* text, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        const spyr::SetupKey k = Key(key);
        Require(text, "the text");
        return Answer(ValueAnswer(k, text, Separator(separator)));
    });
}

char* spyr_read_entry_value(int key, const char* text, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        const spyr::SetupKey k = Key(key);
        Require(text, "the text");
        const std::string_view sep = Separator(separator);
        const std::string line = std::string("k=") + text;
        std::string_view name, value;
        if (!spyr::SplitLoneEntry(line, name, value)) return Answer(Unreadable());
        return Answer(ValueAnswer(k, value, sep));
    });
}

char* spyr_value_text(int key, double value, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        const spyr::SetupKey k = Key(key);
        const std::string text = spyr::WriteKeyValue(k, value, Separator(separator));
        if (text.empty()) {
            throw Failure{SPYR_ERROR_VALUE, std::string(spyr::kSetupKeys[k].name) + " cannot hold this value"};
        }
        return Answer(text);
    });
}

char* spyr_decimal_text(double value, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        const std::string text = spyr::WriteDecimal(value, Separator(separator));
        if (text.empty()) throw Failure{SPYR_ERROR_VALUE, "the number is not finite"};
        return Answer(text);
    });
}

char* spyr_read_scale(const char* text, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        Require(text, "the text");
        const std::string_view sep = Separator(separator);
        double scale = 0;
        if (!spyr_capi::ReadScale(text, sep, scale)) return Answer(Unreadable());
        return Answer(Json().Object().Key("readable").Bool(true).Key("value").Number(scale).End());
    });
}

char* spyr_read_settings(const char* path, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        Require(path, "the path");
        return Answer(SettingsAnswer(path, Separator(separator)));
    });
}

char* spyr_settings_text(const double* values, size_t count, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        Require(values, "the values");
        if (count != static_cast<size_t>(spyr::kSetupKeyCount)) {
            throw Failure{SPYR_ERROR_ARGUMENT, "a settings file takes " + std::to_string(spyr::kSetupKeyCount) +
                                                   " values, one per key, not " + std::to_string(count)};
        }
        const std::string_view sep = Separator(separator);
        double all[spyr::kSetupKeyCount];
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
            all[k] = values[k];
            if (!spyr::HoldsKeyValue(static_cast<spyr::SetupKey>(k), all[k])) {
                throw Failure{SPYR_ERROR_VALUE, std::string(spyr::kSetupKeys[k].name) + " cannot hold its value"};
            }
        }
        return Answer(spyr::WriteSetupText(all, sep));
    });
}

spyr_coil* spyr_coil_generate(PluginExecHQ2Fn exec, const char* path, double scale, spyr_error** error) {
    return Call(error, [&] { return Generate(exec, path, scale).release(); });
}

void spyr_coil_free(spyr_coil* coil) { delete coil; }

const char* spyr_coil_facts(const spyr_coil* coil) { return coil != nullptr ? coil->facts.c_str() : nullptr; }

const float* spyr_coil_positions(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->positions, count) : Buffer<float>(nullptr, count);
}

const uint32_t* spyr_coil_indices(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->indices, count) : Buffer<std::uint32_t>(nullptr, count);
}

const float* spyr_coil_uvs(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->uvs, count) : Buffer<float>(nullptr, count);
}

const char* spyr_coil_export(spyr_coil* coil, const char* format, size_t* size, spyr_error** error) {
    if (size != nullptr) *size = 0;
    return Call(error, [&]() -> const char* {
        Require(coil, "the coil");
        Require(format, "the format");
        int f = 0;
        while (f < 4 && std::strcmp(format, kFormats[f]) != 0) ++f;
        if (f == 4) throw Failure{SPYR_ERROR_UNKNOWN_FORMAT, "the formats are \"stl\", \"obj\", \"ply\" and \"svg\""};
        if (!coil->exported[f]) {
            coil->exports[f] = Export(*coil, f);
            coil->exported[f] = true;
        }
        if (size != nullptr) *size = coil->exports[f].size();
        return coil->exports[f].data();
    });
}

}  // extern "C"
