// The coil designer's WebAssembly module: the plug-in library as a host
// drives it (a settings file in the module's file system, PluginExecHQ2 on
// a full record), the library's own reader for opened files, and spyr's mesh
// and file writers. JavaScript only moves bytes and draws.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/MeshCheck.h"
#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"
#include "mesh/SpringFacts.h"
#include "geometry/Execute.h"
#include "settings/IniText.h"
#include "settings/RegLoad.h"
#include "settings/SettingsFile.h"
#include "settings/SetupSection.h"
#include "settings/ShapeSettings.h"
#include "settings/Utf.h"
#include "settings/ValueForms.h"
#include "spyr.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

namespace {

struct State {
    std::unique_ptr<SpyrPassRecord> record;
    spyr_mesh::Mesh mesh;
    spyr_mesh::MeshStats stats;
    double scale = 0;
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    std::string json;    // the last answer in JSON
    std::string bytes;   // the last export
};

State& Current() {
    static State state;
    return state;
}

void Escape(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string Number(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

const char* Answer(std::string json) {
    Current().json = std::move(json);
    return Current().json.c_str();
}

const char* Error(const char* message) {
    std::string out = "{\"ok\":false,\"error\":";
    Escape(out, message);
    return Answer(out + "}");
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

// The spring's facts (mesh/SpringFacts) as the page reads them.
std::string SpringJson(const spyr_mesh::SpringFacts& f, const spyr_mesh::MeshStats& stats) {
    std::string out = "{";
    out += "\"wireTop\":" + Number(f.wireTop);
    out += ",\"wireBtm\":" + Number(f.wireBtm);
    out += ",\"coilTop\":" + Number(f.coilTop);
    out += ",\"coilBtm\":" + Number(f.coilBtm);
    out += ",\"freeHeight\":" + Number(f.freeHeight);
    out += ",\"turns\":" + Number(f.turns);
    out += ",\"pitch\":" + Number(f.pitch);
    out += ",\"volume\":" + Number(stats.volume);
    return out + "}";
}

}  // namespace

extern "C" {

// Reads the settings file at `path` with the library's reader, decimal
// numbers with `separator`: per key, the text found, whether it reads, and
// the value the plug-in takes (TotalCoils in tenths of a turn, as the file
// holds it).
EMSCRIPTEN_KEEPALIVE const char* spyr_read_settings(const char* path, const char* separator) {
    try {
        spyr::FileBytes bytes;
        const char* reason = "";
        const spyr::FileStatus status = spyr::ReadSettingsFile(path, bytes, &reason);
        if (status == spyr::FileStatus::Unreadable) return Error(reason);
        std::string transcoded;
        const std::string_view raw = bytes.view();
        const std::string_view text = spyr::DecodeIniText(raw, transcoded);
        spyr::SetupValues values;
        spyr::ReadSetupValues(text, values);
        spyr::ShapeSettingsRecord s{};
        spyr::SetDefaultSettings(s);
        const std::string_view sep(separator);
        const std::string_view other = sep == "," ? "." : ",";
        double tenths = 40;
        if (!spyr::ReadTotalCoilsTenths(values, sep, tenths)) tenths = 40;
        spyr::ApplySettings(values, sep, s);

        std::string out = "{\"ok\":true,\"missing\":";
        out += status == spyr::FileStatus::Missing ? "true" : "false";
        out += ",\"size\":" + Number(static_cast<double>(raw.size()));
        const spyr::IniEncoding encoding = spyr::DetectIniEncoding(raw);
        out += ",\"encoding\":";
        Escape(out, EncodingName(encoding));
        // Text that is not valid in its encoding reads as empty: an empty
        // decoding of more than the byte-order mark.
        out += ",\"invalidText\":";
        out += text.empty() && raw.size() > spyr::IniMarkLength(encoding) ? "true" : "false";
        out += ",\"keys\":[";
        const double effective[spyr::kSetupKeyCount] = {
            tenths,       static_cast<double>(s.WidthTop), static_cast<double>(s.WidthBtm),
            static_cast<double>(s.ZPosTop), static_cast<double>(s.ZPosBtm), static_cast<double>(s.DemtTop),
            static_cast<double>(s.DemtBtm), static_cast<double>(s.Clockwize), static_cast<double>(s.CoilAR),
            static_cast<double>(s.ShapeNum), s.ShapeRotated ? 1.0 : 0.0, s.ShapeCrystallized ? 1.0 : 0.0,
            s.ShapeArranged ? 1.0 : 0.0, s.isCylinder ? 1.0 : 0.0};
        for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
            if (k > 0) out += ",";
            out += "{\"key\":";
            Escape(out, spyr::kSetupKeyNames[k]);
            out += ",\"found\":";
            out += values.found[k] ? "true" : "false";
            if (values.found[k]) {
                const std::string_view t = values.text[k];
                bool readable;
                bool withOther = false;
                if (k == spyr::kTotalCoils) {
                    double ignored;
                    readable = spyr::ReadTotalCoilsTenths(values, sep, ignored);
                    withOther = !readable && spyr::ReadTotalCoilsTenths(values, other, ignored);
                } else {
                    std::int32_t ignored;
                    readable = spyr::ParseInteger(t, ignored);
                }
                out += ",\"text\":";
                Escape(out, t.substr(0, 80));
                out += ",\"readable\":";
                out += readable ? "true" : "false";
                out += ",\"otherSeparator\":";
                out += withOther ? "true" : "false";
            }
            out += ",\"value\":" + Number(effective[k]) + "}";
        }
        return Answer(out + "]}");
    } catch (const std::bad_alloc&) {
        return Error("out of memory while reading the file");
    }
}

// Generates from the settings file at `path` as a host does, then welds the
// mesh and scales it by `scale` millimetres per model unit (0: none).
EMSCRIPTEN_KEEPALIVE const char* spyr_generate(const char* path, double scale) {
    State& st = Current();
    try {
        if (!st.record) st.record.reset(new SpyrPassRecord);
        std::vector<std::uint16_t> units;
        if (!spyr::AppendUtf8AsUtf16(path, units)) return Error("the path is not UTF-8");
        units.push_back(0);
        const SpyrChar16* p = units.data();
        SpyrPassRecord& record = *st.record;
        record.SurfaceKind = 0xFF;
        record.ProfileCount = -1;
        record.RowCount = -1;
        PluginExecHQ2(&p, &record);
        if (record.ProfileCount <= 0) return Error("the plug-in could not read the settings file");

        st.mesh = spyr_mesh::BuildMesh(record);
        st.scale = scale;
        if (scale > 0) spyr_mesh::ScaleMesh(st.mesh, scale);
        st.stats = spyr_mesh::Measure(st.mesh);
        st.positions.clear();
        for (const spyr_mesh::Vec3& v : st.mesh.vertices) {
            st.positions.insert(st.positions.end(),
                                {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
        }
        st.indices.clear();
        for (const auto& t : st.mesh.triangles) st.indices.insert(st.indices.end(), t.begin(), t.end());

        std::string out = "{\"ok\":true,\"info\":";
        Escape(out, spyr_mesh::MeshInfo(record, st.mesh, st.stats, scale));
        out += ",\"grid\":[" + std::to_string(record.ProfileCount) + "," + std::to_string(record.RowCount) + "]";
        out += ",\"cylinder\":";
        out += st.mesh.cylinder ? "true" : "false";
        out += ",\"vertices\":" + std::to_string(st.mesh.vertices.size());
        out += ",\"triangles\":" + std::to_string(st.mesh.triangles.size());
        out += ",\"closed\":";
        out += st.stats.closed ? "true" : "false";
        out += ",\"volume\":" + Number(st.stats.volume);
        out += ",\"min\":[" + Number(st.stats.min.x) + "," + Number(st.stats.min.y) + "," + Number(st.stats.min.z) + "]";
        out += ",\"max\":[" + Number(st.stats.max.x) + "," + Number(st.stats.max.y) + "," + Number(st.stats.max.z) + "]";
        // ShapeSettings as the generation left them: clamped, which the
        // facts take as they are.
        const spyr_mesh::SpringFacts spring = spyr_mesh::SpringFactsOf(spyr::ShapeSettings, st.stats, scale);
        out += ",\"warning\":";
        Escape(out, spyr_mesh::SlicerWarning(st.mesh, st.stats, spring));
        out += ",\"spring\":" + SpringJson(spring, st.stats);
        return Answer(out + "}");
    } catch (const std::bad_alloc&) {
        return Error("out of memory while generating");
    }
}

EMSCRIPTEN_KEEPALIVE const float* spyr_positions() { return Current().positions.data(); }
EMSCRIPTEN_KEEPALIVE int spyr_position_count() { return static_cast<int>(Current().positions.size()); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* spyr_indices() { return Current().indices.data(); }
EMSCRIPTEN_KEEPALIVE int spyr_index_count() { return static_cast<int>(Current().indices.size()); }

// The last generated mesh as a file: "stl", "obj", "ply" or "svg". Its bytes
// stay valid until the next export; spyr_export_size gives their length.
EMSCRIPTEN_KEEPALIVE const char* spyr_export(const char* format) {
    State& st = Current();
    try {
        const std::string f(format);
        if (f == "stl") st.bytes = spyr_mesh::WriteStl(st.mesh);
        else if (f == "obj") st.bytes = spyr_mesh::WriteObj(st.mesh);
        else if (f == "ply") st.bytes = spyr_mesh::WritePly(st.mesh);
        else if (f == "svg") st.bytes = spyr_mesh::WriteSvg(st.mesh, st.scale > 0 ? "mm" : "model units");
        else st.bytes.clear();
    } catch (const std::bad_alloc&) {
        st.bytes.clear();
    }
    return st.bytes.data();
}
EMSCRIPTEN_KEEPALIVE int spyr_export_size() { return static_cast<int>(Current().bytes.size()); }

// Milliseconds per Execute on the parameters of the last generation, over
// `runs` runs: the generator alone, for comparison with the native one.
EMSCRIPTEN_KEEPALIVE double spyr_time_execute(int runs) {
    State& st = Current();
    if (!st.record || runs <= 0) return 0;
    const spyr::ShapeSettingsRecord settings = spyr::ShapeSettings;
    const double start = emscripten_get_now();
    for (int i = 0; i < runs; ++i) {
        spyr::ShapeSettings = settings;
        spyr::Execute(*st.record);
    }
    return (emscripten_get_now() - start) / runs;
}

}  // extern "C"
