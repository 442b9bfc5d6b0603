// The C face of the host side (spyr_mesh.h): each answer is the library's
// own code at work; this file checks the arguments, turns results into JSON
// and plain buffers, and turns every failure into an error for the caller.
#include "capi/spyr_mesh.h"

#if !defined(__EMSCRIPTEN__)
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capi/Json.h"
#include "generation/FindingWords.h"
#include "generation/FloatEnvironment.h"
#include "generation/Generation.h"
#include "generation/ReadScale.h"
#include "generation/SettingsReading.h"
#include "generation/SpyrSection.h"
#include "geometry/ARSet.h"
#include "geometry/wiSet.h"
#include "mesh/CoilMesh.h"
#include "mesh/Findings.h"
#include "mesh/Mesh.h"
#include "mesh/MeshInfo.h"
#include "mesh/OutputFormats.h"
#include "mesh/SpringDesign.h"
#include "mesh/SpringFacts.h"
#include "platform/HostFiles.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniLines.h"
#include "settings/IniText.h"
#include "settings/KeyCaptions.h"
#include "settings/Separator.h"
#include "settings/SettingsFile.h"
#include "settings/SetupKeys.h"
#include "settings/SetupSection.h"
#include "settings/SetupText.h"
#include "settings/Utf.h"

// Made by Report with new, except for the one static kOutOfMemory; spyr_error_free tells the two
// apart.
struct spyr_error {
    spyr_code code;
    std::string message;
};

// Everything a caller can ask of one generated coil, filled once by MakeCoil. The getters hand out
// pointers into these members, so such a pointer lasts as long as the coil. After MakeCoil only
// exports and exported change, and exporting guards them.
struct spyr_coil {
    std::string facts;
    spyr_facts values{};
    std::vector<spyr_finding> findings;
    std::vector<spyr_mesh::Finding> kept;  // what the findings' texts point into
    // Kept with scale for spyr_coil_export, which writes a format from this mesh and not from the
    // float buffers below.
    spyr_mesh::Mesh mesh;
    double scale = 0;
    std::vector<float> positions, uvs, faceUvs;
    std::vector<std::uint32_t> indices, faces, faceSizes;
    // Each format made once, when first asked for, whichever threads ask.
    // (Not std::call_once: in libstdc++ a call that throws, as running out
    // of memory does, leaves the flag unusable.)
    std::mutex exporting;
    std::string exports[spyr_mesh::kOutputFormatCount];
    bool exported[spyr_mesh::kOutputFormatCount] = {};
};

namespace {

using spyr_capi::Json;

// A text that cannot be read is an answer, {"readable":false}, and not a failure: the call returns
// it and leaves the caller's error alone.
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
    // A caller that gives no place for the error still gets NULL from the call, only without the
    // reason.
    if (error == nullptr) return;
    // Starts at the static error, so that when the new below throws, made already points at the
    // right report and nothing more has to be allocated.
    spyr_error* made = &kOutOfMemory;
    if (code != SPYR_ERROR_OUT_OF_MEMORY) {
        try {
            made = new spyr_error{code, message};
        } catch (const std::bad_alloc&) {
        }
    }
    // Frees what an earlier call left in *error, so a caller must set it to NULL before the first
    // call. A call that succeeds does not touch *error, so the return value is what tells success
    // from failure.
    spyr_error_free(*error);
    *error = made;
}

// Runs one call's body: its failures become the caller's error and NULL.
template <typename Body>
auto Call(spyr_error** error, Body&& body) noexcept -> decltype(body()) {
    // The caller's floating-point state is its own; the work is done in
    // the default one.
    const spyr_generation::DefaultFloatEnvironment floatEnvironment;
    try {
        // No exception may pass this point: the function is noexcept and its callers are C
        // functions, so one that escaped would end the process.
        return body();
    } catch (const Failure& f) {
        Report(error, f.code, f.message.c_str());
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler: std::bad_alloc derives from it and would
        // otherwise be reported as an internal error.
        Report(error, SPYR_ERROR_OUT_OF_MEMORY, "");
    } catch (const std::exception& e) {
        Report(error, SPYR_ERROR_INTERNAL, e.what());
    } catch (...) {
        Report(error, SPYR_ERROR_INTERNAL, "an unknown failure");
    }
    // Reached only after a failure. It also means that a body has to return a pointer type.
    return nullptr;
}

// A text answer the caller owns and frees with spyr_free.
char* Answer(const std::string& text) {
    // Taken with malloc to match the std::free in spyr_free. The extra byte carries the closing
    // NUL, so even an empty text asks for one byte and a NULL here can only mean that memory ran
    // out.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) throw std::bad_alloc();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* Answer(const Json& json) { return Answer(json.text()); }

// The second argument is the subject of the message: "the path" gives "the path is NULL".
void Require(const void* pointer, const char* what) {
    if (pointer == nullptr) throw Failure{SPYR_ERROR_ARGUMENT, std::string(what) + " is NULL"};
}

// Checks the caller's separator before it is used to read or write a number. The returned view
// points at the caller's own characters, so it is good only while the call runs.
std::string_view Separator(const char* separator) {
    Require(separator, "the separator");
    const spyr::SeparatorFault fault = spyr::CheckSeparator(separator);
    if (fault != spyr::SeparatorFault::None) {
        throw Failure{SPYR_ERROR_SEPARATOR, std::string("the separator is ") + spyr::NameSeparatorFault(fault).phrase +
                                                ": a decimal separator is one character that cannot be part of a "
                                                "number, such as \".\" or \",\""};
    }
    return separator;
}

// The range check matters because the result is used as an index into kSetupKeys: 0 to
// kSetupKeyCount - 1 pass, and a negative number is refused as well.
spyr::SetupKey Key(int key) {
    if (key < 0 || key >= spyr::kSetupKeyCount) {
        throw Failure{SPYR_ERROR_ARGUMENT, "there is no key number " + std::to_string(key)};
    }
    return static_cast<spyr::SetupKey>(key);
}

// Flag leaves the switch and shares the last return. With no default label, a compiler that checks
// switches over enums can point out a form added later.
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
    // Only Decimal keeps its fraction. A flag goes the whole-number way too, so it appears as a
    // number and not as true or false.
    if (spyr::kSetupKeys[key].form == spyr::ValueForm::Decimal) return json.Number(value);
    return json.Integer(static_cast<std::int64_t>(value));
}

// spyr_read_value's answer: the value, and its name where it has one.
std::string ValueAnswer(spyr::SetupKey key, std::string_view text, std::string_view separator) {
    // The members after "value" depend on the key: kShapeNum adds a name and its corners, kCoilAR
    // a name and the grid's two counts, and the other keys an empty name, so "name" is there for
    // every readable value.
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
        // The two escaped bytes are the multiplication sign in UTF-8, so 33 and 33 read "33 × 33".
        // The space after them is needed: a hex escape goes on for as long as hex digits follow.
        out.Key("name").String(std::to_string(nu) + " \xC3\x97 " + std::to_string(nv));
        out.Key("grid").Array().Integer(nu).Integer(nv).End();
    } else {
        out.Key("name").String("");
    }
    return out.End().text();
}

// A note for the user: its code, its words, then its details.
Json& Note(Json& json, const char* code, const std::string& message) {
    // Leaves the object open, so that the caller can add details of its own; each use has to be
    // closed with End.
    return json.Object().Key("code").String(code).Key("message").String(message);
}

// A finding as JSON: its code, kind and numbers by name, and its words.
Json& FindingJson(Json& out, const spyr_mesh::Finding& f, const std::string& message) {
    // The names of the numbers come from the code's FindingInfo, so f.values must be in the order
    // of info.values. Entries past ValueCount have no name and are left out, as are a negative key
    // and an empty text.
    const spyr_mesh::FindingInfo& info = spyr_mesh::InfoOf(f.code);
    out.Object().Key("code").String(info.name).Key("kind").String(spyr_mesh::KindName(info.kind));
    for (std::size_t i = 0; i < spyr_mesh::ValueCount(info); ++i) out.Key(info.values[i]).Number(f.values[i]);
    if (f.key >= 0) out.Key("key").String(spyr::kSetupKeys[f.key].name);
    if (!f.text.empty()) out.Key("text").String(f.text);
    return out.Key("message").String(message).End();
}

// The settings' notes as spyr_read_settings has always given them, and as
// findings.
Json& NotesJson(Json& out, const spyr_generation::SettingsReading& r, std::string_view separator) {
    // Each note is opened by Note, given the details its code calls for, and closed at the end of
    // the loop. Codes without a branch here keep just their code and message.
    out.Array();
    for (const spyr_mesh::Finding& n : r.notes) {
        const std::string message = spyr_generation::SettingsNoteWords(n, separator);
        Note(out, spyr_mesh::InfoOf(n.code).name, message);
        if (n.code == spyr_mesh::FindingCode::InvalidText) out.Key("encoding").String(n.text);
        if (n.code == spyr_mesh::FindingCode::PluginSeparator) out.Key("separator").String(n.text);
        if (n.code == spyr_mesh::FindingCode::UnreadableValue) {
            const auto key = static_cast<spyr::SetupKey>(n.key);
            out.Key("key").String(spyr::kSetupKeys[n.key].name).Key("text").String(n.text);
            // For this code values[0] is the default and values[1] tells whether the other
            // separator would do. An unreadable scale, below, carries no default, so there the
            // same flag sits in values[0].
            out.Key("default").String(spyr::WriteKeyValue(key, n.values[0], separator));
            out.Key("otherSeparator").Bool(n.values[1] != 0);
        }
        if (n.code == spyr_mesh::FindingCode::UnreadableScale) {
            out.Key("text").String(n.text).Key("otherSeparator").Bool(n.values[0] != 0);
        }
        out.End();
    }
    return out.End();
}

// Writes one whole object, so it serves both as a complete answer and as the value of "settings"
// inside FactsJson.
Json& ReadingJson(Json& out, const spyr_generation::SettingsReading& r, std::string_view separator) {
    out.Object().Key("missing").Bool(r.missing).Key("directory").Bool(r.directory);
    out.Key("size").Integer(static_cast<std::int64_t>(r.size));
    out.Key("encoding").String(spyr_generation::EncodingName(r.encoding));
    out.Key("encodingCode").String(spyr_generation::EncodingCode(r.encoding));
    out.Key("invalidText").Bool(r.invalidText).Key("keys").Array();
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        const spyr_generation::KeyReading& key = r.keys[k];
        out.Object().Key("key").String(spyr::kSetupKeys[k].name).Key("found").Bool(key.found);
        if (key.found) {
            out.Key("text").String(key.text).Key("readable").Bool(key.readable);
            out.Key("otherSeparator").Bool(key.otherSeparator);
        }
        // Written whether or not the key was found, so that the JSON has a value for every key.
        // Only "text", "readable" and "otherSeparator" are missing for a key that was not found.
        Value(out.Key("value"), static_cast<spyr::SetupKey>(k), key.value);
        out.End();
    }
    out.End().Key("scale").Object().Key("found").Bool(r.scale.found);
    if (r.scale.found) {
        out.Key("text").String(r.scale.text).Key("readable").Bool(r.scale.readable);
        out.Key("otherSeparator").Bool(r.scale.otherSeparator);
    }
    // Json::Number writes NAN as null, so a scale that is not readable shows as null and not as
    // whatever number the field holds.
    out.Key("value").Number(r.scale.readable ? r.scale.value : NAN).End();
    out.Key("notes");
    return NotesJson(out, r, separator).End();
}

// Only an unreadable file is a failure. A missing one still gets a full answer with "missing"
// true, and whether the path is a directory is asked only in that case.
std::string SettingsAnswer(const char* path, std::string_view separator) {
    spyr::FileBytes bytes;
    const char* reason = "";
    const spyr::FileStatus status = spyr::ReadSettingsFile(spyr::host_files::SystemPath(path).c_str(), bytes, &reason);
    if (status == spyr::FileStatus::Unreadable) throw Failure{SPYR_ERROR_UNREADABLE_FILE, reason};
    const bool missing = status == spyr::FileStatus::Missing;
    const bool directory = missing && spyr_generation::IsDirectory(path);
    Json out;
    ReadingJson(out, spyr_generation::ReadSettingsBytes(bytes.view(), missing, directory, separator), separator);
    return out.text();
}

// The library file the entry point lives in, where the loader can tell.
std::string PluginName(PluginExecHQ2Fn exec) {
    // The name ends up in an error message, so one that is unknown or not UTF-8 gives way to the
    // bare "the plug-in".
    const std::string file = spyr::host_files::LibraryFileOf(reinterpret_cast<const void*>(exec));
    if (!file.empty() && spyr::IsValidUtf8(file)) return "the plug-in " + file;
    return "the plug-in";
}

Json& Point(Json& json, const spyr_mesh::Vec3& p) { return json.Array().Number(p.x).Number(p.y).Number(p.z).End(); }

using spyr_generation::kPlainWords;
using spyr_mesh::Finding;
using spyr_mesh::FindingKind;

// Every finding in this library's plain words.
std::string Words(const Finding& f, std::string_view separator) {
    // The word functions take a list and may sum it up in one text. A list of one makes the
    // message speak of this finding alone.
    const std::vector<Finding> one = {f};
    switch (spyr_mesh::InfoOf(f.code).kind) {
        case FindingKind::Settings: return spyr_generation::SettingsNoteWords(f, separator);
        case FindingKind::Refusal: return spyr_generation::RefusalWords(one, kPlainWords);
        case FindingKind::ScalePrecision: return spyr_generation::ScalePrecisionWords(one, kPlainWords);
        case FindingKind::FloatPrecision: return spyr_generation::FloatLossWords(one);
        case FindingKind::Taken: return spyr_generation::TakenWords(one, separator);
        case FindingKind::Shape: break;
    }
    return spyr_generation::ShapeWords(one);
}

// Turns one finished generation into the facts' JSON. The same findings appear three ways: joined
// in "warning", grouped by kind in "warnings", and one by one in "findings".
std::string FactsJson(const spyr_generation::Generation& g, double scale) {
    const SpyrPassRecord& record = *g.record;
    const spyr_mesh::CoilMesh& coil = g.coil;
    const spyr_mesh::SpringFacts& f = coil.facts;
    const spyr_mesh::MeshStats& s = coil.stats;
    const std::vector<Finding>& all = coil.findings;
    const std::string scaleWords = spyr_generation::ScalePrecisionWords(all, kPlainWords);
    const std::string floatWords = spyr_generation::FloatLossWords(all);
    const std::string shapeWords = spyr_generation::ShapeWords(all);
    // Number words and shape words are joined by "; " only when both are there: "A" and "B" give
    // "A; B", and "B" alone stays "B".
    std::string warning = spyr_generation::NumberWords(all, kPlainWords);
    if (!shapeWords.empty()) warning += (warning.empty() ? "" : "; ") + shapeWords;

    Json out;
    out.Object().Key("info").String(spyr_mesh::MeshInfo(record, coil.mesh, s, f, scale));
    out.Key("unit").String(spyr_mesh::UnitName(scale)).Key("scale").Number(scale);
    out.Key("scaleFromFile").Bool(g.scaleFromFile);
    out.Key("grid").Array().Integer(record.ProfileCount).Integer(record.RowCount).End();
    out.Key("cylinder").Bool(coil.mesh.cylinder);
    out.Key("vertices").Integer(static_cast<std::int64_t>(coil.mesh.vertices.size()));
    out.Key("triangles").Integer(static_cast<std::int64_t>(coil.mesh.triangles.size()));
    // Quads count once here, unlike in "triangles": 100 quads and 64 loose triangles make 164
    // faces.
    out.Key("faces").Integer(static_cast<std::int64_t>(coil.mesh.quads.size() + coil.mesh.looseTriangles.size()));
    out.Key("closed").Bool(s.closed).Key("volume").Number(s.volume);
    out.Key("crossings").Integer(static_cast<std::int64_t>(s.crossings));
    Point(out.Key("min"), s.min);
    Point(out.Key("max"), s.max);
    out.Key("warning").String(warning).Key("warnings").Array();
    // Each entry appears only when its kind has words, so the array holds at most three notes and
    // is empty for a coil without such findings.
    if (!scaleWords.empty()) Note(out, "scale-precision", scaleWords).End();
    if (!floatWords.empty()) Note(out, "float-precision", floatWords).End();
    if (!shapeWords.empty()) Note(out, "shape", shapeWords).End();
    out.End().Key("findings").Array();
    // The settings' notes come first and the mesh's findings after them, the order MakeCoil gives
    // the C findings, so entry i here and entry i of spyr_coil_findings are the same finding.
    // Change both places together.
    for (const Finding& finding : g.settings.notes) FindingJson(out, finding, Words(finding, g.separator));
    for (const Finding& finding : all) FindingJson(out, finding, Words(finding, g.separator));
    out.End().Key("separator").String(g.separator).Key("settings");
    ReadingJson(out, g.settings, g.separator);
    out.Key("spring").Object();
    out.Key("wireTop").Number(f.wireTop).Key("wireBtm").Number(f.wireBtm);
    out.Key("coilTop").Number(f.coilTop).Key("coilBtm").Number(f.coilBtm);
    out.Key("outerTop").Number(f.outerTop).Key("outerBtm").Number(f.outerBtm);
    out.Key("freeHeight").Number(f.freeHeight).Key("turns").Number(f.turns).Key("pitch").Number(f.pitch);
    out.Key("volume").Number(s.volume);
    out.Key("rowsPerTurn").Number(f.rowsPerTurn).Key("askedTurns").Number(f.askedTurns);
    out.Key("askedPitch").Number(f.askedPitch).Key("rowStep").Number(f.rowStep);
    out.Key("rowsFollowHelix").Bool(f.rowsFollowHelix).Key("crossesAxis").Bool(f.crossesAxis);
    out.Key("turnsOverlap").Bool(f.turnsOverlap);
    // The first End closes "spring", the second the whole answer.
    return out.End().End().text();
}

// Holds many of FactsJson's numbers as a plain C struct, read from the same generation, so that
// the two agree. A number that is not finite is passed on as it is, where the JSON has null.
spyr_facts FactValues(const spyr_generation::Generation& g, double scale) {
    const spyr_mesh::CoilMesh& c = g.coil;
    const spyr_mesh::MeshStats& s = c.stats;
    const spyr_mesh::SpringFacts& f = c.facts;
    // Starts from zeros, so a field not set below reads as 0.
    spyr_facts v{};
    v.profile_count = g.record->ProfileCount;
    v.row_count = g.record->RowCount;
    v.cylinder = c.mesh.cylinder ? 1 : 0;
    v.closed = s.closed ? 1 : 0;
    v.vertices = c.mesh.vertices.size();
    v.triangles = c.mesh.triangles.size();
    v.faces = c.mesh.quads.size() + c.mesh.looseTriangles.size();
    v.scale = scale;
    v.volume = s.volume;
    v.min[0] = s.min.x, v.min[1] = s.min.y, v.min[2] = s.min.z;
    v.max[0] = s.max.x, v.max[1] = s.max.y, v.max[2] = s.max.z;
    v.open_edges = s.openEdges;
    v.shared_edges = s.sharedEdges;
    v.flipped_edges = s.flippedEdges;
    v.crossings = s.crossings;
    v.wire_top = f.wireTop, v.wire_btm = f.wireBtm, v.coil_top = f.coilTop, v.coil_btm = f.coilBtm;
    v.free_height = f.freeHeight;
    v.turns = f.turns, v.pitch = f.pitch, v.rows_per_turn = f.rowsPerTurn;
    v.asked_turns = f.askedTurns, v.asked_pitch = f.askedPitch, v.row_step = f.rowStep;
    v.rows_follow_helix = f.rowsFollowHelix ? 1 : 0;
    v.crosses_axis = f.crossesAxis ? 1 : 0;
    v.turns_overlap = f.turnsOverlap ? 1 : 0;
    v.scale_from_file = g.scaleFromFile ? 1 : 0;
    v.outer_top = f.outerTop, v.outer_btm = f.outerBtm;
    return v;
}

// Turns an outcome other than Generated into the caller's error; every path throws. Interrupted
// has no code of its own and ends as the internal error at the bottom, together with Generated,
// which MakeCoil does not send here.
[[noreturn]] void Refuse(const spyr_generation::Generation& g, PluginExecHQ2Fn exec) {
    using spyr_generation::Outcome;
    switch (g.outcome) {
        case Outcome::UnreadableFile: throw Failure{SPYR_ERROR_UNREADABLE_FILE, g.detail};
        case Outcome::PathNotUtf8:
            throw Failure{SPYR_ERROR_PATH_NOT_UTF8, "the path is not UTF-8, so the plug-in cannot be given it"};
        case Outcome::TemporaryFile: throw Failure{SPYR_ERROR_TEMPORARY_FILE, g.detail};
        case Outcome::PluginFailed:
            throw Failure{SPYR_ERROR_PLUGIN_FAILED, "the plug-in could not read the settings file"};
        case Outcome::BrokenRecord:
            throw Failure{SPYR_ERROR_BROKEN_RECORD, PluginName(exec) + " broke its contract: " + g.detail};
        case Outcome::Interrupted:
        case Outcome::Generated: break;
    }
    throw Failure{SPYR_ERROR_INTERNAL, "the generation stopped"};
}

// Checks the request, generates, and then fills the coil from the result: first the facts, then
// the findings, then the buffers. The request is taken by value because its scale is put in order
// before Generate sees it.
std::unique_ptr<spyr_coil> MakeCoil(spyr_generation::GenerationRequest request) {
    if (request.exec == nullptr) throw Failure{SPYR_ERROR_ARGUMENT, "the plug-in entry point is NULL"};
    double scale = request.scale;
    // Stated as what a good scale is and then negated, so that NaN, infinity and -2 are all
    // refused. 0 passes and stands for no scale.
    if (!(std::isfinite(scale) && scale >= 0)) {
        throw Failure{SPYR_ERROR_SCALE, "a scale is a positive finite number of millimetres per model unit, or 0"};
    }
    // -0 compares equal to 0, so the assignment drops its sign; Json::Number would write such a
    // sign out as "-0.0".
    if (scale == 0) scale = 0;  // -0 as well: model units
    request.scale = scale;
    spyr_generation::Generation g = spyr_generation::Generate(request);
    // Refuse does not return, so everything below can count on a generated coil and its record.
    if (g.outcome != spyr_generation::Outcome::Generated) Refuse(g, request.exec);
    scale = g.scale;  // the settings' own, when asked for and readable
    // Any format may be exported from here: STL's floats as well as doubles.
    if (spyr_mesh::RefusesFloats(g.coil)) {
        throw Failure{SPYR_ERROR_SCALE_TOO_LARGE, spyr_generation::RefusalWords(g.coil.findings, kPlainWords)};
    }

    auto coil = std::make_unique<spyr_coil>();
    // The facts must be taken before the moves below: they read the settings' notes, which go to
    // kept, and the mesh, which goes to the coil at the end.
    coil->facts = FactsJson(g, scale);
    coil->values = FactValues(g, scale);
    coil->scale = scale;
    // The settings' notes, then the mesh's; each C finding's text points
    // into its own, which the coil keeps.
    coil->kept = std::move(g.settings.notes);
    // Both lists must be in kept before the loop below takes pointers into it. A later insert
    // could move the elements, and with them the characters of short strings.
    coil->kept.insert(coil->kept.end(), g.coil.findings.begin(), g.coil.findings.end());
    for (const Finding& f : coil->kept) {
        spyr_finding out{};
        out.code = static_cast<std::int32_t>(f.code);
        out.key = f.key;
        out.text = f.text.c_str();
        // Copies all the slots, used or not; spyr_finding_value_name gives a name only to those
        // that the finding's code uses.
        for (std::size_t i = 0; i < spyr_mesh::kFindingValues; ++i) out.values[i] = f.values[i];
        coil->findings.push_back(out);
    }
    const spyr_mesh::Mesh& mesh = g.coil.mesh;
    // Three floats a vertex, so vertex 5 starts at element 15. The numbers in indices and faces
    // count vertices, not floats.
    coil->positions.resize(3 * mesh.vertices.size());
    float* position = coil->positions.data();
    for (const spyr_mesh::Vec3& v : mesh.vertices) {
        *position++ = static_cast<float>(v.x);
        *position++ = static_cast<float>(v.y);
        *position++ = static_cast<float>(v.z);
    }
    coil->indices.resize(3 * mesh.triangles.size());
    std::uint32_t* index = coil->indices.data();
    for (const auto& t : mesh.triangles) index = std::copy(t.begin(), t.end(), index);
    // Faces lie end to end without separators, quads first: 2 quads and 1 loose triangle take 2 *
    // 4 + 3 = 11 entries, and faceSizes then holds 4, 4, 3. A reader walks faces by adding up
    // faceSizes.
    coil->faces.resize(4 * mesh.quads.size() + 3 * mesh.looseTriangles.size());
    std::uint32_t* corner = coil->faces.data();
    for (const auto& q : mesh.quads) corner = std::copy(q.begin(), q.end(), corner);
    for (const auto& t : mesh.looseTriangles) corner = std::copy(t.begin(), t.end(), corner);
    coil->faceSizes.assign(mesh.quads.size(), 4);
    coil->faceSizes.insert(coil->faceSizes.end(), mesh.looseTriangles.size(), 3);
    // Each grid point's (u, v), in [0, 1] along the profile and the rows. A
    // face needs two grid points in each direction, so neither count less
    // one is 0 here.
    const int nu = g.record->ProfileCount, nv = g.record->RowCount;
    // Indexed by grid point as v * nu + u, which the order of the two loops sets up: with nu = 33,
    // the point u = 2, v = 1 is entry 35. The grid point numbers in the mesh must follow the same
    // rule.
    std::vector<std::array<float, 2>> gridUv;
    gridUv.reserve(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
    for (int v = 0; v < nv; ++v) {
        for (int u = 0; u < nu; ++u) {
            // The 1.0 makes the division one of doubles; in integers every u short of the last
            // would give 0. With nu = 33, u = 16 gives 0.5 and u = 32 gives 1.
            gridUv.push_back({static_cast<float>(u / (nu - 1.0)), static_cast<float>(v / (nv - 1.0))});
        }
    }
    // Writes a (u, v) pair for each corner of the faces and returns the place after the last. It
    // goes by grid point and not by vertex because grid points that share a vertex, such as the
    // first and last of a closed profile, have different coordinates.
    const auto corners = [&](float* to, const auto& faces) {
        for (const auto& face : faces) {
            for (const std::uint32_t point : face) {
                *to++ = gridUv[point][0];
                *to++ = gridUv[point][1];
            }
        }
        return to;
    };
    coil->uvs.resize(6 * mesh.triangleGridPoints.size());  // two floats a corner
    corners(coil->uvs.data(), mesh.triangleGridPoints);
    coil->faceUvs.resize(2 * coil->faces.size());
    // The inner call writes the quads and returns where it stopped, and the outer one goes on from
    // there with the loose triangles. That is the order of faces, so entry i of faces has its pair
    // at 2 * i and 2 * i + 1.
    corners(corners(coil->faceUvs.data(), mesh.quadGridPoints), mesh.looseTriangleGridPoints);
    // Comes last because mesh above refers to the object that is emptied here.
    coil->mesh = std::move(g.coil.mesh);
    return coil;
}

// A clean [Setup] section of the fourteen values.
std::string SetupText(const double* values, size_t count, const char* separator) {
    Require(values, "the values");
    // Checked before any value is read, because the loop below reads kSetupKeyCount entries
    // whatever the caller passed.
    if (count != static_cast<size_t>(spyr::kSetupKeyCount)) {
        throw Failure{SPYR_ERROR_ARGUMENT, "a settings file takes " + std::to_string(spyr::kSetupKeyCount) +
                                               " values, one per key, not " + std::to_string(count)};
    }
    const std::string_view sep = Separator(separator);
    double all[spyr::kSetupKeyCount];
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        all[k] = values[k];
        // The first value that its key cannot hold stops the call, and the message names that key.
        // Nothing is rounded or brought into range.
        if (!spyr::HoldsKeyValue(static_cast<spyr::SetupKey>(k), all[k])) {
            throw Failure{SPYR_ERROR_VALUE, std::string(spyr::kSetupKeys[k].name) + " cannot hold its value"};
        }
    }
    return spyr::WriteSetupText(all, sep);
}

// Checks the caller's spring and copies it into the library's own form. Sizes are only required to
// be finite here, so zero and negative ones go on to DesignSpring.
spyr_mesh::SpringAsked Asked(const spyr_spring& s) {
    // Pairs each size with its field name, so that the message can say which one is not finite. A
    // size added to spyr_spring needs a row here to be checked.
    const struct {
        const char* name;
        double value;
    } sizes[] = {{"coil_top", s.coil_top}, {"coil_btm", s.coil_btm},       {"wire_top", s.wire_top},
                 {"wire_btm", s.wire_btm}, {"free_height", s.free_height}, {"turns", s.turns},
                 {"pitch", s.pitch}};
    for (const auto& size : sizes) {
        if (!std::isfinite(size.value)) throw Failure{SPYR_ERROR_VALUE, std::string(size.name) + " is not finite"};
    }
    if (s.direction != 1 && s.direction != -1) {
        throw Failure{SPYR_ERROR_ARGUMENT, "the direction is 1 or -1, not " + std::to_string(s.direction)};
    }
    // 0 is let through before the range is tested, so 1 and 2 are refused like 9.
    if (s.corners != 0 && (s.corners < 3 || s.corners > 8)) {
        throw Failure{SPYR_ERROR_ARGUMENT,
                      "a wire is round (0 corners) or has 3 to 8 corners, not " + std::to_string(s.corners)};
    }
    if (s.resolution < -1 || s.resolution > 6) {
        throw Failure{SPYR_ERROR_ARGUMENT,
                      "the resolution is -1 (chosen) or a CoilAR of 0 to 6, not " + std::to_string(s.resolution)};
    }
    spyr_mesh::SpringAsked a;
    a.coilTop = s.coil_top;
    a.coilBtm = s.coil_btm;
    // C has the flags as integers: any value but 0 counts as true, here and for rotated and open.
    a.mean = s.mean != 0;
    a.wireTop = s.wire_top;
    a.wireBtm = s.wire_btm;
    a.freeHeight = s.free_height;
    a.turns = s.turns;
    a.pitch = s.pitch;
    a.direction = s.direction;
    a.corners = s.corners;
    a.rotated = s.rotated != 0;
    a.open = s.open != 0;
    a.resolution = s.resolution;
    return a;
}

template <typename T>
const T* Buffer(const std::vector<T>& buffer, size_t* count) {
    // The count is of elements, not of bytes, vertices or faces, and a caller that does not want
    // it may pass NULL. An empty buffer may come back as NULL too, so the count is what says how
    // much there is.
    if (count != nullptr) *count = buffer.size();
    return buffer.data();
}

// No coil: nothing.
template <typename T>
const T* Buffer(std::nullptr_t, size_t* count) {
    // Nothing in a nullptr tells the element type, so callers of this form name it, as in
    // Buffer<float>(nullptr, count).
    if (count != nullptr) *count = 0;
    return nullptr;
}

// The four generate calls: a settings file or its bytes, at the caller's
// scale or at the file's own with the caller's as the fallback.
spyr_coil* GenerateFrom(PluginExecHQ2Fn exec, const char* path, double scale, bool scaleFromFile, spyr_error** error) {
    return Call(error, [&] {
        Require(path, "the path");
        spyr_generation::GenerationRequest request;
        request.exec = exec;
        request.path = path;
        request.scale = scale;
        request.scaleFromFile = scaleFromFile;
        // release hands the coil to the caller, who frees it with spyr_coil_free. Until then the
        // unique_ptr owns it, so a failure halfway through MakeCoil leaks nothing.
        return MakeCoil(request).release();
    });
}

spyr_coil* GenerateFromText(PluginExecHQ2Fn exec, const char* text, size_t size, double scale, bool scaleFromFile,
                            spyr_error** error) {
    return Call(error, [&] {
        // An empty text may come with a NULL pointer. The view below then starts at "" instead, so
        // later code does not meet a view with a null pointer.
        if (size > 0) Require(text, "the text");
        spyr_generation::GenerationRequest request;
        request.exec = exec;
        request.fromText = true;
        request.text = std::string_view(size > 0 ? text : "", size);
        request.scale = scale;
        request.scaleFromFile = scaleFromFile;
        return MakeCoil(request).release();
    });
}

}  // namespace

extern "C" {

// A number that is no code gives an empty string and not NULL, so the result can be printed
// without a test.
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

// No error counts as SPYR_OK, so for NULL the name is "ok" and the message is empty.
spyr_code spyr_error_code(const spyr_error* error) { return error != nullptr ? error->code : SPYR_OK; }

const char* spyr_error_name(const spyr_error* error) { return spyr_code_name(spyr_error_code(error)); }

const char* spyr_error_message(const spyr_error* error) { return error != nullptr ? error->message.c_str() : ""; }

void spyr_error_free(spyr_error* error) {
    // Report hands out the address of the static kOutOfMemory, which must not be deleted. NULL
    // passes too, since deleting it does nothing.
    if (error != &kOutOfMemory) delete error;
}

// For the text answers and for spyr_design, which come from malloc and calloc. Coils and errors
// have their own functions because their C++ members need their destructors run.
void spyr_free(void* answer) { std::free(answer); }

const char* spyr_version(void) { return SPYR_VERSION; }

int spyr_version_number(void) { return SPYR_MESH_VERSION_NUMBER; }

const char* spyr_decimal_separator(void) {
    // Held NUL-terminated for C callers; the locale's mark is a few bytes.
    static const struct Held {
        // Zeroed first, and at most 15 of the 16 bytes are filled below, so a NUL always follows
        // the mark. It is read once, on the first call; a later change of locale does not show
        // here.
        char bytes[16] = {};
        Held() {
            const std::string_view s = spyr::LocaleDecimalSeparator();
            std::memcpy(bytes, s.data(), s.size() < sizeof bytes ? s.size() : sizeof bytes - 1);
        }
    } held;
    return held.bytes;
}

// The array runs in the order of the key numbers, so an entry's index is the number that the other
// calls take as key.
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

// A text that does not read as the key's value is a normal answer with "readable" false. An error
// is for a bad key number, a NULL or a separator that is refused.
char* spyr_read_value(int key, const char* text, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        const spyr::SetupKey k = Key(key);
        Require(text, "the text");
        return Answer(ValueAnswer(k, text, Separator(separator)));
    });
}

// Reads the text as if it stood after the "=" in a settings file, where spyr_read_value takes it
// as the bare value.
char* spyr_read_entry_value(int key, const char* text, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        const spyr::SetupKey k = Key(key);
        Require(text, "the text");
        const std::string_view sep = Separator(separator);
        // The name "k" only completes the line and is not looked at again. The value found is a
        // view into this string, so the string must live until the answer is made.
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
        // An empty text is how WriteKeyValue says that the key cannot hold the value; here it
        // becomes an error.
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
        if (!spyr_generation::ReadScale(text, sep, scale)) return Answer(Unreadable());
        return Answer(Json().Object().Key("readable").Bool(true).Key("value").Number(scale).End());
    });
}

char* spyr_read_settings(const char* path, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        Require(path, "the path");
        return Answer(SettingsAnswer(path, Separator(separator)));
    });
}

char* spyr_read_settings_text(const char* text, size_t size, const char* separator, spyr_error** error) {
    return Call(error, [&] {
        if (size > 0) Require(text, "the text");
        const std::string_view sep = Separator(separator);
        Json out;
        // Bytes in memory are neither missing nor a directory, so both flags are false.
        ReadingJson(out,
                    spyr_generation::ReadSettingsBytes(std::string_view(size > 0 ? text : "", size), false, false, sep),
                    sep);
        return Answer(out);
    });
}

char* spyr_settings_text(const double* values, size_t count, const char* separator, spyr_error** error) {
    return Call(error, [&] { return Answer(SetupText(values, count, separator)); });
}

char* spyr_settings_text_scaled(const double* values, size_t count, double scale, const char* separator,
                                spyr_error** error) {
    return Call(error, [&] {
        // Runs before the scale is checked, so when both the values and the scale are wrong the
        // caller hears of the values. A scale of 0 adds no section, and the text is then the same
        // as from spyr_settings_text.
        std::string text = SetupText(values, count, separator);
        if (!(std::isfinite(scale) && scale >= 0)) {
            throw Failure{SPYR_ERROR_SCALE, "a scale is a positive finite number of millimetres per model unit, or 0"};
        }
        // SetupText has accepted the separator.
        if (scale > 0) text += "\n" + spyr_generation::SpyrSectionText(scale, separator);
        return Answer(text);
    });
}

spyr_coil* spyr_coil_generate(PluginExecHQ2Fn exec, const char* path, double scale, spyr_error** error) {
    return GenerateFrom(exec, path, scale, false, error);
}

spyr_coil* spyr_coil_generate_text(PluginExecHQ2Fn exec, const char* text, size_t size, double scale,
                                   spyr_error** error) {
    return GenerateFromText(exec, text, size, scale, false, error);
}

// The fallback passes the same check as any other scale, before the file is read: a negative one
// fails the call even when the file has a scale of its own.
spyr_coil* spyr_coil_generate_file_scale(PluginExecHQ2Fn exec, const char* path, double fallback, spyr_error** error) {
    return GenerateFrom(exec, path, fallback, true, error);
}

spyr_coil* spyr_coil_generate_text_file_scale(PluginExecHQ2Fn exec, const char* text, size_t size, double fallback,
                                              spyr_error** error) {
    return GenerateFromText(exec, text, size, fallback, true, error);
}

// Ends the life of everything the getters gave out for this coil: facts, findings, buffers and
// exports. NULL is accepted.
void spyr_coil_free(spyr_coil* coil) { delete coil; }

const char* spyr_coil_facts(const spyr_coil* coil) { return coil != nullptr ? coil->facts.c_str() : nullptr; }

const spyr_facts* spyr_coil_fact_values(const spyr_coil* coil) {
    // Without a coil the caller gets a struct of zeros and not NULL, unlike the JSON above, so
    // fields can be read without a test.
    static const spyr_facts kNone{};
    return coil != nullptr ? &coil->values : &kNone;
}

const spyr_finding* spyr_coil_findings(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->findings, count) : Buffer<spyr_finding>(nullptr, count);
}

const char* spyr_finding_name(int code) {
    // Given a plain number, InfoOf returns a pointer that is NULL for an unknown code; given the
    // enum, as in FindingJson, it returns a reference.
    const spyr_mesh::FindingInfo* info = spyr_mesh::InfoOf(code);
    return info != nullptr ? info->name : "";
}

const char* spyr_finding_kind(int code) {
    const spyr_mesh::FindingInfo* info = spyr_mesh::InfoOf(code);
    return info != nullptr ? spyr_mesh::KindName(info->kind) : "";
}

const char* spyr_finding_value_name(int code, size_t index) {
    const spyr_mesh::FindingInfo* info = spyr_mesh::InfoOf(code);
    // Only the slots the code uses have names. Counting the index up from 0 until the name is
    // empty lists them.
    if (info == nullptr || index >= spyr_mesh::ValueCount(*info)) return "";
    return info->values[index];
}

const float* spyr_coil_positions(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->positions, count) : Buffer<float>(nullptr, count);
}

const uint32_t* spyr_coil_indices(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->indices, count) : Buffer<std::uint32_t>(nullptr, count);
}

const uint32_t* spyr_coil_faces(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->faces, count) : Buffer<std::uint32_t>(nullptr, count);
}

const uint32_t* spyr_coil_face_sizes(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->faceSizes, count) : Buffer<std::uint32_t>(nullptr, count);
}

// Two floats for each corner of each triangle, not for each vertex: entry i of spyr_coil_indices
// goes with elements 2 * i and 2 * i + 1.
const float* spyr_coil_uvs(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->uvs, count) : Buffer<float>(nullptr, count);
}

const float* spyr_coil_face_uvs(const spyr_coil* coil, size_t* count) {
    return coil != nullptr ? Buffer(coil->faceUvs, count) : Buffer<float>(nullptr, count);
}

const char* spyr_output_format(size_t index) {
    // data() is given out as a C string, so each name in the table must be a view that ends at a
    // NUL, as one over a whole string literal does. NULL past the last index lets a caller count
    // up until it comes.
    return index < spyr_mesh::kOutputFormatCount ? spyr_mesh::kOutputFormats[index].name.data() : nullptr;
}

const char* spyr_output_format_media_type(size_t index) {
    return index < spyr_mesh::kOutputFormatCount ? spyr_mesh::kOutputFormats[index].mediaType.data() : nullptr;
}

int spyr_output_format_floats(size_t index) {
    // -1 keeps a wrong index apart from 0, which is the answer for a format that does not use
    // floats.
    if (index >= spyr_mesh::kOutputFormatCount) return -1;
    return spyr_mesh::kOutputFormats[index].floats ? 1 : 0;
}

spyr_design* spyr_design_spring(const spyr_spring* spring, spyr_error** error) {
    return Call(error, [&] {
        Require(spring, "the spring");
        // Everything that can throw comes before the plain memory below is filled; once calloc has
        // succeeded nothing throws, so the block cannot leak.
        const spyr_mesh::SpringDesign d = spyr_mesh::DesignSpring(Asked(*spring));
        auto* out = static_cast<spyr_design*>(std::calloc(1, sizeof(spyr_design)));
        if (out == nullptr) throw std::bad_alloc();
        // The copy and the loop below do not test the room in the C struct. These two checks stop
        // the build when a key or a size is added on one side only.
        static_assert(sizeof out->values / sizeof out->values[0] == spyr::kSetupKeyCount, "a value for every key");
        static_assert(static_cast<int>(SPYR_SIZE_COUNT) == static_cast<int>(spyr_mesh::kDesignSizeCount),
                      "the sizes are the design's");
        std::copy(std::begin(d.values), std::end(d.values), out->values);
        out->scale = d.scale;
        out->step = d.step;
        for (int i = 0; i < SPYR_SIZE_COUNT; ++i) {
            out->sizes[i] = d.sizes[i];
            out->codes[i] = static_cast<std::int32_t>(d.codes[i]);
            out->nearest[i] = d.nearest[i];
        }
        out->met = d.met ? 1 : 0;
        out->rows_per_turn = d.facts.rowsPerTurn;
        out->smooth = d.smooth ? 1 : 0;
        return out;
    });
}

const char* spyr_design_code_name(int code) { return spyr_mesh::DesignCodeName(code); }

const char* spyr_size_name(int size) { return spyr_mesh::DesignSizeName(size); }

const char* spyr_coil_export(spyr_coil* coil, const char* format, size_t* size, spyr_error** error) {
    // Set before anything can fail, so that a failed call leaves 0 beside its NULL.
    if (size != nullptr) *size = 0;
    return Call(error, [&]() -> const char* {
        Require(coil, "the coil");
        Require(format, "the format");
        Require(size, "the size");
        const spyr_mesh::OutputFormatSpec* row = spyr_mesh::FindOutputFormat(format);
        // Only the exact name is accepted, whatever looser spelling FindOutputFormat may match.
        if (row == nullptr || row->name != format) {
            std::string names;
            for (std::size_t i = 0; i < spyr_mesh::kOutputFormatCount; ++i) {
                // Puts ", " between names and " and " before the last: three names read "a", "b"
                // and "c".
                names += i == 0 ? "" : i + 1 == spyr_mesh::kOutputFormatCount ? " and " : ", ";
                names += "\"" + std::string(spyr_mesh::kOutputFormats[i].name) + "\"";
            }
            throw Failure{SPYR_ERROR_UNKNOWN_FORMAT, "the formats are " + names};
        }
        // row points into kOutputFormats, so the difference is its index there, and exports and
        // exported are laid out by that index.
        const auto f = static_cast<std::size_t>(row - spyr_mesh::kOutputFormats);
        // Held while the format is written, so a second thread that asks for the same format waits
        // and finds it made. One asking this coil for another format waits too; other coils have
        // their own lock.
        const std::lock_guard<std::mutex> held(coil->exporting);
        if (!coil->exported[f]) {
            coil->exports[f] = spyr_mesh::WriteOutput(row->format, coil->mesh, coil->scale);
            // Set only after the text is stored. If writing throws, the flag stays false, the lock
            // is released, and the next request tries again.
            coil->exported[f] = true;
        }
        *size = coil->exports[f].size();
        // The bytes stay the coil's. A format is not written a second time, so the pointer holds
        // after the lock is gone, until the coil is freed.
        return coil->exports[f].data();
    });
}

}  // extern "C"
