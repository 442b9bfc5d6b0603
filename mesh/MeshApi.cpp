// The C face of the host side (spyr_mesh.h): each answer is the library's
// own code at work; this file only turns it into JSON and plain buffers.
#include "mesh/spyr_mesh.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "geometry/ARSet.h"
#include "geometry/wiSet.h"
#include "mesh/CoilMesh.h"
#include "mesh/Json.h"
#include "mesh/Mesh.h"
#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"
#include "mesh/PluginCall.h"
#include "mesh/SpringFacts.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniLines.h"
#include "settings/IniText.h"
#include "settings/KeyCaptions.h"
#include "settings/RegLoad.h"
#include "settings/SettingsFile.h"
#include "settings/SetupKeys.h"
#include "settings/SetupSection.h"
#include "settings/SetupText.h"
#include "settings/ShapeSettings.h"

namespace {

using spyr_mesh::AppendJsonString;
using spyr_mesh::JsonNumber;

// Each value is an index into State::answers, so a new answering function needs its own entry,
// placed before kAnswererCount, which sizes that array and must stay last.
enum Answerer {
    kKeyTable,
    kReadValue,
    kReadEntryValue,
    kReadSettings,
    kSettingsText,
    kGenerate,
    kValueText,
    kDecimalText,
    kReadScale,
    kAnswererCount
};

// What outlives a call: the C functions hand out bare pointers into these members, so a pointer
// holds only until the member behind it is next changed. spyr_generate_with fills the record,
// mesh, stats, scale, positions and indices; spyr_export reads the mesh and scale and fills bytes.
struct State {
    std::unique_ptr<SpyrPassRecord> record;
    spyr_mesh::Mesh mesh;
    spyr_mesh::MeshStats stats;
    // Kept from the last successful generation because the SVG export needs its unit name.
    double scale = 0;
    // The mesh flattened for C callers: x, y, z per vertex here, three vertex numbers per triangle
    // in indices.
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    std::string answers[kAnswererCount];  // one per answering function, so one never overwrites another's
    std::string bytes;                    // the last export
};

// One state for the whole process, made on first use. Every exported function that keeps a result
// goes through it, apart from the separator, which has its own static.
State& Current() {
    static State state;
    return state;
}

// Stores the text before returning it, so the pointer stays good after the caller's locals are
// gone, until the same answerer answers again. An answer from another function leaves it alone.
const char* Answer(Answerer who, std::string json) {
    Current().answers[who] = std::move(json);
    return Current().answers[who].c_str();
}

// Gives for example {"ok":false,"error":"no separator"}. The message is escaped and copied, so it
// may belong to an object about to be destroyed.
const char* Error(Answerer who, const char* message) {
    std::string out = "{\"ok\":false,\"error\":";
    AppendJsonString(out, message);
    return Answer(who, out + "}");
}

// {"ok":true,"text":T} for a written value, or the error when it is empty.
const char* TextAnswer(Answerer who, const std::string& text, const char* error) {
    // The writers report a value they cannot write as empty text, so empty here means failure and
    // is not passed on as a successful answer.
    if (text.empty()) return Error(who, error);
    std::string out = "{\"ok\":true,\"text\":";
    AppendJsonString(out, text);
    return Answer(who, out + "}");
}

// Names for the user, used both in the JSON and inside a note's sentence. The switch has no
// default, so a compiler can warn when an encoding is added without a name.
const char* EncodingName(spyr::IniEncoding e) {
    switch (e) {
        case spyr::IniEncoding::Utf8: return "UTF-8";
        case spyr::IniEncoding::Utf8WithMark: return "UTF-8 with byte-order mark";
        case spyr::IniEncoding::Utf16Le: return "UTF-16LE";
        case spyr::IniEncoding::Utf16Be: return "UTF-16BE";
    }
    return "";
}

// The name a value of `key` has, if any: CoilAR's grid, ShapeNum's
// cross-section.
std::string ValueName(spyr::SetupKey key, double value) {
    // The number is cut to an integer before the lookup, so 2.0 and 2.7 get the same name.
    if (key == spyr::kShapeNum) return std::string(spyr::CrossSectionName(static_cast<std::int32_t>(value)));
    if (key != spyr::kCoilAR) return "";
    std::int32_t nu = 0, nv = 0;
    spyr::ARSet(static_cast<std::int32_t>(value), nu, nv);
    // The escaped bytes are the UTF-8 multiplication sign between two spaces: counts of 24 and 60
    // would read 24 × 60.
    return std::to_string(nu) + " \xC3\x97 " + std::to_string(nv);
}

// Callers pass keys as plain ints, so this has to hold before one is cast to SetupKey: 0 up to
// kSetupKeyCount - 1.
bool IsKey(int key) { return key >= 0 && key < spyr::kSetupKeyCount; }

// spyr_read_value's answer for `text`.
std::string ValueAnswer(int key, std::string_view text, const char* separator) {
    double value = 0;
    // The order matters: the tests stop at the first failure, so a key out of range is not cast
    // and a null separator does not reach ReadKeyValue.
    if (!IsKey(key) || separator == nullptr ||
        !spyr::ReadKeyValue(static_cast<spyr::SetupKey>(key), text, separator, value)) {
        return "{\"readable\":false}";
    }
    // The name is always present, and empty for keys other than CoilAR and ShapeNum, so the reader
    // need not test for the field.
    std::string out = "{\"readable\":true,\"value\":" + JsonNumber(value) + ",\"name\":";
    AppendJsonString(out, ValueName(static_cast<spyr::SetupKey>(key), value));
    return out + "}";
}

// The spring's facts (mesh/SpringFacts) as the page reads them.
std::string SpringJson(const spyr_mesh::SpringFacts& f, const spyr_mesh::MeshStats& stats) {
    std::string out = "{";
    out += "\"wireTop\":" + JsonNumber(f.wireTop);
    out += ",\"wireBtm\":" + JsonNumber(f.wireBtm);
    out += ",\"coilTop\":" + JsonNumber(f.coilTop);
    out += ",\"coilBtm\":" + JsonNumber(f.coilBtm);
    out += ",\"freeHeight\":" + JsonNumber(f.freeHeight);
    out += ",\"turns\":" + JsonNumber(f.turns);
    out += ",\"pitch\":" + JsonNumber(f.pitch);
    // The volume comes from the measured mesh, not from the spring's facts, so it means something
    // only when the mesh is closed.
    out += ",\"volume\":" + JsonNumber(stats.volume);
    return out + "}";
}

std::string Point(const spyr_mesh::Vec3& p) {
    return "[" + JsonNumber(p.x) + "," + JsonNumber(p.y) + "," + JsonNumber(p.z) + "]";
}

}  // namespace

extern "C" {

const char* spyr_version(void) { return SPYR_VERSION; }

// Objects stand in SetupKey order, so an entry's position in the array is the key number the other
// functions take.
const char* spyr_key_table(void) {
    try {
        std::string out = "[";
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
            const spyr::SetupKeySpec& key = spyr::kSetupKeys[k];
            const spyr::KeyCaption& caption = spyr::CaptionOf(static_cast<spyr::SetupKey>(k));
            if (k > 0) out += ",";
            out += "{\"key\":";
            AppendJsonString(out, key.name);
            out += ",\"form\":";
            AppendJsonString(out, spyr::FormName(key.form));
            out += ",\"default\":" + JsonNumber(key.defaultValue);
            out += ",\"label\":";
            AppendJsonString(out, caption.label);
            out += ",\"help\":";
            AppendJsonString(out, caption.help);
            out += ",\"sliderMin\":" + JsonNumber(caption.sliderMin) +
                   ",\"sliderMax\":" + JsonNumber(caption.sliderMax) + "}";
        }
        return Answer(kKeyTable, out + "]");
    } catch (const std::bad_alloc&) {
        // Still valid JSON: a caller that parses the table finds no keys instead of a broken text.
        return Answer(kKeyTable, "[]");
    }
}

// Takes the text as the value itself; spyr_read_entry_value first puts it through the splitting of
// a settings line. Failures of every kind, a null text included, give the same unreadable answer
// without a reason.
const char* spyr_read_value(int key, const char* text, const char* separator) {
    try {
        if (text == nullptr) return Answer(kReadValue, "{\"readable\":false}");
        return Answer(kReadValue, ValueAnswer(key, text, separator));
    } catch (const std::bad_alloc&) {
        return Answer(kReadValue, "{\"readable\":false}");
    }
}

const char* spyr_read_entry_value(int key, const char* text, const char* separator) {
    try {
        // The text is set behind a made-up key so that SplitLoneEntry treats it as a line of the
        // file; the name it finds is not used. A null text is replaced first, since appending a
        // null pointer to a string is undefined, and is refused below. The line is a named local
        // so that views into it last until the answer is built.
        const std::string line = std::string("k=") + (text != nullptr ? text : "");
        std::string_view name, value;
        if (text == nullptr || !spyr::SplitLoneEntry(line, name, value)) {
            return Answer(kReadEntryValue, "{\"readable\":false}");
        }
        return Answer(kReadEntryValue, ValueAnswer(key, value, separator));
    } catch (const std::bad_alloc&) {
        return Answer(kReadEntryValue, "{\"readable\":false}");
    }
}

const char* spyr_value_text(int key, double value, const char* separator) {
    try {
        // Null and range are tested before the cast and the call; a value the key cannot hold is
        // found later, by the empty text that TextAnswer turns into an error.
        if (!IsKey(key) || separator == nullptr) return Error(kValueText, "no such key or no separator");
        return TextAnswer(kValueText, spyr::WriteKeyValue(static_cast<spyr::SetupKey>(key), value, separator),
                          "the key cannot hold this value");
    } catch (const std::bad_alloc&) {
        return Error(kValueText, "out of memory");
    }
}

const char* spyr_decimal_text(double value, const char* separator) {
    try {
        if (separator == nullptr) return Error(kDecimalText, "no separator");
        return TextAnswer(kDecimalText, spyr::WriteDecimal(value, separator), "the number is not finite");
    } catch (const std::bad_alloc&) {
        return Error(kDecimalText, "out of memory");
    }
}

const char* spyr_read_scale(const char* text, const char* separator) {
    try {
        double scale = 0;
        // A null text or separator is turned away before ReadScale sees it, and scale is put in
        // the answer only after a successful read.
        if (text == nullptr || separator == nullptr || !spyr_mesh::ReadScale(text, separator, scale)) {
            return Answer(kReadScale, "{\"readable\":false}");
        }
        return Answer(kReadScale, "{\"readable\":true,\"value\":" + JsonNumber(scale) + "}");
    } catch (const std::bad_alloc&) {
        return Answer(kReadScale, "{\"readable\":false}");
    }
}

// Reads the file, decodes it, collects the keys' texts, then reads each with the given separator.
// The answer holds the facts per key and, in notes, sentences ready to show.
const char* spyr_read_settings(const char* path, const char* separator) {
    try {
        if (path == nullptr || separator == nullptr) return Error(kReadSettings, "no path or separator");
        spyr::FileBytes bytes;
        const char* reason = "";
        const spyr::FileStatus status = spyr::ReadSettingsFile(path, bytes, &reason);
        // Only an unreadable file ends here. A missing one goes on and is answered with ok and
        // missing both true, each key at its default.
        if (status == spyr::FileStatus::Unreadable) return Error(kReadSettings, reason);
        // The decoded text may be a view into bytes or into this buffer, so both must live as long
        // as text and the values read from it are used.
        std::string transcoded;
        const std::string_view raw = bytes.view();
        const std::string_view text = spyr::DecodeIniText(raw, transcoded);
        spyr::SetupValues values;
        spyr::ReadSetupValues(text, values);
        const std::string_view sep(separator);
        // The separator tried when the chosen one fails: a point if the choice is a comma,
        // otherwise a comma.
        const std::string_view other = sep == "," ? "." : ",";

        std::string out = "{\"ok\":true,\"missing\":";
        out += status == spyr::FileStatus::Missing ? "true" : "false";
        out += ",\"size\":" + JsonNumber(static_cast<double>(raw.size()));
        const spyr::IniEncoding encoding = spyr::DetectIniEncoding(raw);
        out += ",\"encoding\":";
        AppendJsonString(out, EncodingName(encoding));
        // Text that is not valid in its encoding reads as empty: an empty
        // decoding of more than the byte-order mark.
        const bool invalid = text.empty() && raw.size() > spyr::IniMarkLength(encoding);
        out += ",\"invalidText\":";
        out += invalid ? "true" : "false";
        // What the reading means for the user, a sentence a problem; every
        // host shows the same.
        std::vector<std::string> notes;
        bool anyFound = false;
        // Kept apart from notes because whether any key was found is known only after the loop,
        // and notes about the whole file are to come before those about single keys.
        std::vector<std::string> keyNotes;
        if (raw.empty()) notes.emplace_back("The file is empty: every key takes its default.");
        if (invalid) {
            notes.push_back(std::string("The file is not valid ") + EncodingName(encoding) +
                            " text, so the plug-in reads it as empty: every key takes its default.");
        }
        out += ",\"keys\":[";
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
            const auto key = static_cast<spyr::SetupKey>(k);
            // A key that is not in the file keeps this default and is reported with it; its object
            // has no text, readable or otherSeparator field.
            double value = spyr::kSetupKeys[k].defaultValue;
            anyFound = anyFound || values.found[k];
            if (k > 0) out += ",";
            out += "{\"key\":";
            AppendJsonString(out, spyr::kSetupKeys[k].name);
            out += ",\"found\":";
            out += values.found[k] ? "true" : "false";
            if (values.found[k]) {
                const std::string_view t = values.text[k];
                double ignored;
                const bool readable = spyr::ReadKeyValue(key, t, sep, value);
                // Tried only after the chosen separator failed, and only to word the advice: the
                // number goes into ignored, so it does not become the key's value. With a point
                // chosen, an unreadable 2,5 is tried again with a comma.
                const bool withOther = !readable && spyr::ReadKeyValue(key, t, other, ignored);
                out += ",\"text\":";
                // Only the shown text is cut, to 80 bytes; the readings above used all of it.
                AppendJsonString(out, t.substr(0, 80));
                out += ",\"readable\":";
                out += readable ? "true" : "false";
                out += ",\"otherSeparator\":";
                out += withOther ? "true" : "false";
                if (!readable) {
                    // The default is written with the chosen separator, so the sentence shows it
                    // in the form the user would type.
                    std::string note = std::string(spyr::kSetupKeys[k].name) + "=" + std::string(t.substr(0, 80)) +
                                       " cannot be read, so the plug-in takes the default " +
                                       spyr::WriteKeyValue(key, spyr::kSetupKeys[k].defaultValue, sep) + ".";
                    if (withOther) {
                        note += " It reads as a number with \xE2\x80\x9C" + std::string(other) +
                                "\xE2\x80\x9D as the decimal separator: if the file was written for such a locale, "
                                "choose that separator and read it again.";
                    }
                    keyNotes.push_back(note);
                }
            }
            out += ",\"value\":" + JsonNumber(value) + "}";
        }
        // An empty or invalid file has its own note already, so this one is left to files that
        // decode but hold none of the keys.
        if (!raw.empty() && !invalid && !anyFound) {
            notes.emplace_back(
                "The file has no [Setup] section with any of the fourteen keys: every key takes its "
                "default.");
        }
        notes.insert(notes.end(), keyNotes.begin(), keyNotes.end());
        out += "],\"notes\":[";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i > 0) out += ",";
            AppendJsonString(out, notes[i]);
        }
        return Answer(kReadSettings, out + "]}");
    } catch (const std::bad_alloc&) {
        return Error(kReadSettings, "out of memory while reading the file");
    }
}

// The caller must pass kSetupKeyCount doubles in SetupKey order; the count is not checked, as a
// bare pointer cannot tell it.
const char* spyr_settings_text(const double* values, const char* separator) {
    try {
        if (values == nullptr || separator == nullptr) return Error(kSettingsText, "no values or separator");
        double all[spyr::kSetupKeyCount];
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) all[k] = values[k];
        const std::string text = spyr::WriteSetupText(all, separator);
        if (text.empty()) return Error(kSettingsText, "a value cannot be read back by its key");
        std::string out = "{\"ok\":true,\"text\":";
        AppendJsonString(out, text);
        return Answer(kSettingsText, out + "}");
    } catch (const std::bad_alloc&) {
        return Error(kSettingsText, "out of memory");
    }
}

const char* spyr_decimal_separator(void) {
    // The separator is held NUL-terminated for C callers; it is a few bytes.
    static const std::string separator(spyr::LocaleDecimalSeparator());
    return separator.c_str();
}

// Reads the settings, runs the plug-in, builds and measures the mesh, flattens it for the buffer
// functions and describes it in JSON. The mesh, stats, scale and buffers are replaced only once
// the new mesh is accepted, so after a refusal the buffers and spyr_export still serve the
// previous one.
const char* spyr_generate_with(PluginExecHQ2Fn exec, const char* path, double scale) {
    State& st = Current();
    try {
        if (exec == nullptr || path == nullptr) return Error(kGenerate, "no plug-in entry point or path");
        // Made on the first call and used again by later ones.
        if (!st.record) st.record.reset(new SpyrPassRecord);
        SpyrPassRecord& record = *st.record;
        // The file as the plug-in is about to read it, for the spring's
        // facts: the plug-in may live in another library, whose settings
        // record is out of reach.
        spyr::FileBytes handed;
        // A missing file is not refused here; the plug-in is still called with its path.
        if (spyr::ReadSettingsFile(path, handed) == spyr::FileStatus::Unreadable) {
            return Error(kGenerate, "the plug-in could not read the settings file");
        }
        // Only Generated leaves the switch; the other outcomes return, so the record is not turned
        // into a mesh after a failed call.
        switch (spyr_mesh::CallPlugin(exec, path, record)) {
            case spyr_mesh::CallOutcome::Generated: break;
            case spyr_mesh::CallOutcome::Unreadable:
                return Error(kGenerate, "the plug-in could not read the settings file");
            case spyr_mesh::CallOutcome::PathNotUtf8: return Error(kGenerate, "the path is not UTF-8");
        }

        // Any format may be exported from here: STL's floats as well as doubles.
        spyr_mesh::CoilMesh coil =
            spyr_mesh::MakeCoilMesh(record, spyr_mesh::HandedSettings(handed.view()), scale, true, true);
        if (!coil.refusal.empty()) return Error(kGenerate, coil.refusal.c_str());
        // The mesh is moved out, so from here on it must be read from st.mesh. The stats, facts
        // and warnings in coil are untouched and are used below.
        st.mesh = std::move(coil.mesh);
        st.stats = coil.stats;
        st.scale = scale;
        // Vertices keep their order, so vertex i starts at positions[3 * i]: an index of 5 means
        // the floats 15, 16 and 17. Coordinates are rounded from double to float here, while the
        // exporters still get the doubles in st.mesh.
        st.positions.clear();
        for (const spyr_mesh::Vec3& v : st.mesh.vertices) {
            st.positions.insert(st.positions.end(),
                                {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
        }
        st.indices.clear();
        for (const auto& t : st.mesh.triangles) st.indices.insert(st.indices.end(), t.begin(), t.end());

        const spyr_mesh::SpringFacts& spring = coil.facts;
        std::string warning = coil.scaleWarning;
        // The separator goes in only between two warnings: A and B give A; B, while B alone stays
        // B.
        if (!coil.shapeWarning.empty()) warning += (warning.empty() ? "" : "; ") + coil.shapeWarning;
        std::string out = "{\"ok\":true,\"info\":";
        AppendJsonString(out, spyr_mesh::MeshInfo(record, st.mesh, st.stats, spring, scale));
        out += ",\"unit\":";
        AppendJsonString(out, spyr_mesh::UnitName(scale));
        // Points along the profile first, then rows, the two counts behind the v * profileCount +
        // u numbering.
        out += ",\"grid\":[" + std::to_string(record.ProfileCount) + "," + std::to_string(record.RowCount) + "]";
        out += ",\"cylinder\":";
        out += st.mesh.cylinder ? "true" : "false";
        out += ",\"vertices\":" + std::to_string(st.mesh.vertices.size());
        out += ",\"triangles\":" + std::to_string(st.mesh.triangles.size());
        out += ",\"closed\":";
        out += st.stats.closed ? "true" : "false";
        out += ",\"volume\":" + JsonNumber(st.stats.volume);
        out += ",\"min\":" + Point(st.stats.min) + ",\"max\":" + Point(st.stats.max);
        out += ",\"warning\":";
        AppendJsonString(out, warning);
        out += ",\"spring\":" + SpringJson(spring, st.stats);
        return Answer(kGenerate, out + "}");
    } catch (const std::bad_alloc&) {
        return Error(kGenerate, "out of memory while generating");
    }
}

// Points into the state's own buffer, which the next successful generation refills, so callers
// must fetch the pointer again or copy first.
const float* spyr_positions(void) { return Current().positions.data(); }
// Counts floats, not vertices: 8 vertices give 24. It is 0 before the first generation.
int spyr_position_count(void) { return static_cast<int>(Current().positions.size()); }
const uint32_t* spyr_indices(void) { return Current().indices.data(); }
// Counts single indices, three to a triangle.
int spyr_index_count(void) { return static_cast<int>(Current().indices.size()); }

// Writes the last accepted mesh in the format named, matched exactly and in lower case. The result
// replaces the previous export, whose pointer must not be used any more.
const char* spyr_export(const char* format) {
    State& st = Current();
    try {
        // A string cannot be built from a null pointer, so null becomes an empty name, which
        // matches no format and leaves an empty export.
        const std::string f(format != nullptr ? format : "");
        if (f == "stl")
            st.bytes = spyr_mesh::WriteStl(st.mesh);
        else if (f == "obj")
            st.bytes = spyr_mesh::WriteObj(st.mesh);
        else if (f == "ply")
            st.bytes = spyr_mesh::WritePly(st.mesh);
        else if (f == "svg")
            st.bytes = spyr_mesh::WriteSvg(st.mesh, spyr_mesh::UnitName(st.scale));
        else
            st.bytes.clear();
    } catch (const std::bad_alloc&) {
        // Drops the previous export, so its bytes are not taken for the format that failed; the
        // size then reads 0.
        st.bytes.clear();
    }
    return st.bytes.data();
}
// The length of the last export in bytes. Callers must use it instead of looking for a terminating
// zero, since the buffer may hold zeros of its own.
int spyr_export_size(void) { return static_cast<int>(Current().bytes.size()); }

}  // extern "C"
