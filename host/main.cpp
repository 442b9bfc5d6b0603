// spyr: loads the libSpyr plug-in as a host does, generates a coil and
// exports it as a mesh or a picture.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "Mesh.h"
#include "MeshWriters.h"
#include "Options.h"
#include "StagedOutputs.h"
#include "PluginHost.h"
#include "SettingsOverlay.h"

namespace {

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "spyr: %s\n", message.c_str());
    return status;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void PrintInfo(const spyr_host::PluginHost& plugin, const SpyrPassRecord& record, const spyr_host::Mesh& mesh) {
    const spyr_host::Registration reg = plugin.Register();
    const spyr_host::MeshStats s = spyr_host::Measure(mesh);
    std::printf("plug-in:      %s\n", plugin.Name().c_str());
    std::printf("registration: %s %s %s %s %d %.17g\n", reg.value1.c_str(), reg.value2.c_str(), reg.idCode.c_str(),
                reg.value4.c_str(), reg.value5, reg.date);
    std::printf("surface:      %s\n", record.SurfaceKind == SPYR_SURFACE_KIND_CYLINDER ? "cylinder (open)" : "capped coil");
    std::printf("grid:         %d x %d (profile points x rows)\n", record.ProfileCount, record.RowCount);
    std::printf("vertices:     %zu\n", mesh.vertices.size());
    std::printf("triangles:    %zu\n", mesh.triangles.size());
    std::printf("bounding box: [%.6f, %.6f] x [%.6f, %.6f] x [%.6f, %.6f]\n", s.min.x, s.max.x, s.min.y, s.max.y,
                s.min.z, s.max.z);
    std::printf("closed:       %s\n", s.closed ? "yes" : "no");
    if (s.closed) std::printf("volume:       %.9f\n", s.volume);
    else std::printf("volume:       n/a (open mesh)\n");
}

}  // namespace

int main(int argc, char** argv) {
    spyr_host::Options options;
    std::string error;
    if (!spyr_host::ParseOptions(argc, argv, options, error)) return Fail(2, error);
    if (options.help) {
        std::fputs(spyr_host::kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("spyr %s\n", SPYR_VERSION);
        return 0;
    }

    // The settings: the user's file as it is, or a private copy with the
    // overrides; the user's file is never written.
    std::string settingsPath = options.settingsPath;
    spyr_host::TempSettingsFile overlay;
    if (!settingsPath.empty()) {
        struct stat st;
        if (::stat(settingsPath.c_str(), &st) != 0) return Fail(2, "settings file " + settingsPath + " does not exist");
    }
    if (!options.overrides.empty()) {
        std::string original;
        if (!settingsPath.empty() && !ReadWholeFile(settingsPath, original)) {
            return Fail(1, "cannot read settings file " + settingsPath);
        }
        if (!overlay.Create(spyr_host::ApplyOverrides(original, options.overrides), error)) return Fail(2, error);
        settingsPath = overlay.path();
    }

    spyr_host::PluginHost plugin;
    const std::string pluginPath = options.pluginPath.empty() ? spyr_host::DefaultPluginPath(argv[0]) : options.pluginPath;
    if (!plugin.Load(pluginPath, error)) return Fail(1, error);

    const std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord);
    if (!plugin.Generate(settingsPath, *record)) {
        return Fail(1, "the plug-in could not read settings file " + options.settingsPath);
    }
    const spyr_host::Mesh mesh = spyr_host::BuildMesh(*record);

    spyr_host::StagedOutputs staged;
    for (const std::string& out : options.outputs) {
        std::string bytes;
        switch (spyr_host::FormatOf(out)) {
            case spyr_host::OutputFormat::Obj: bytes = spyr_host::WriteObj(mesh); break;
            case spyr_host::OutputFormat::Stl: bytes = spyr_host::WriteStl(mesh); break;
            case spyr_host::OutputFormat::Ply: bytes = spyr_host::WritePly(mesh); break;
            case spyr_host::OutputFormat::Svg: bytes = spyr_host::WriteSvg(mesh); break;
            case spyr_host::OutputFormat::Unknown: return Fail(2, "unknown output format " + out);
        }
        if (!staged.Stage(out, bytes, error)) return Fail(2, error);
    }
    if (!staged.Commit(error)) return Fail(2, error);
    if (options.info) PrintInfo(plugin, *record, mesh);
    else if (options.outputs.empty()) std::printf("generated %d x %d grid; nothing to write (use -o FILE or --info)\n",
                                                  record->ProfileCount, record->RowCount);
    return 0;
}
