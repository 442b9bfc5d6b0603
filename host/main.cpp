// spyr: loads the libSpyr plug-in as a host does, generates a coil and
// exports it as a mesh or a picture.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "mesh/Mesh.h"
#include "mesh/MeshCheck.h"
#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"
#include "mesh/SpringFacts.h"
#include "Manual.h"
#include "Options.h"
#include "PluginHost.h"
#include "SettingsOverlay.h"
#include "StagedOutputs.h"
#include "settings/IniText.h"
#include "settings/SettingsFile.h"
#include "settings/Utf.h"

namespace {

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "spyr: %s\n", message.c_str());
    return status;
}

void PrintInfo(const spyr_host::PluginHost& plugin, const SpyrPassRecord& record, const spyr_mesh::MeshStats& s,
               const spyr_mesh::Mesh& mesh, const spyr_mesh::SpringFacts& facts, double scale) {
    const spyr_host::Registration reg = plugin.Register();
    std::printf("plug-in:      %s\n", plugin.Name().c_str());
    std::printf("registration: %s %s %s %s %d %.17g\n", reg.makerCode.c_str(), reg.productSuffix.c_str(),
                reg.idCode.c_str(), reg.pluginId.c_str(), reg.zero, reg.date);
    std::fputs(spyr_mesh::MeshInfo(record, mesh, s, facts, scale).c_str(), stdout);
}

bool IsMeshFormat(spyr_host::OutputFormat f) {
    return f == spyr_host::OutputFormat::Obj || f == spyr_host::OutputFormat::Stl || f == spyr_host::OutputFormat::Ply;
}

}  // namespace

int main(int argc, char** argv) {
    spyr_host::Options options;
    std::string error;
    if (!spyr_host::ParseOptions(argc, argv, options, error)) return Fail(2, error);
    if (options.help) {
        std::fputs(spyr_host::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("spyr %s\n", SPYR_VERSION);
        return 0;
    }

    // The settings file, read as the plug-in reads it, so that a path means
    // the same with and without --set; the user's file is never written.
    std::string settingsPath = options.settingsPath;
    if (!spyr::IsValidUtf8(settingsPath)) {
        return Fail(2, "the settings path is not UTF-8, so the plug-in cannot be given it: " + settingsPath);
    }
    spyr::FileBytes original;
    if (!settingsPath.empty()) {
        const char* reason = "";
        switch (spyr::ReadSettingsFile(settingsPath.c_str(), original, &reason)) {
            case spyr::FileStatus::Unreadable:
                return Fail(1, "cannot read settings file " + settingsPath + ": " + reason);
            case spyr::FileStatus::Missing:
                std::fprintf(stderr, "spyr: note: no settings file at %s; the built-in defaults apply\n",
                             settingsPath.c_str());
                break;
            case spyr::FileStatus::Read:
                break;
        }
    }
    std::string_view handedBytes = original.view();  // what the plug-in reads
    spyr_host::TempSettingsFile overlay;
    std::string text;
    if (!options.overrides.empty()) {
        std::string transcoded;
        text = spyr_host::ApplyOverrides(spyr::DecodeIniText(original.view(), transcoded), options.overrides);
        if (!overlay.Create(text, error)) return Fail(2, error);
        settingsPath = overlay.path();
        handedBytes = text;
    }

    spyr_host::PluginHost plugin;
    const std::string pluginPath = options.pluginPath.empty() ? spyr_host::DefaultPluginPath(argv[0]) : options.pluginPath;
    if (!plugin.Load(pluginPath, error)) return Fail(1, error);

    const std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord);
    switch (plugin.Generate(settingsPath, *record)) {
        case spyr_host::PluginHost::Outcome::Generated:
            break;
        case spyr_host::PluginHost::Outcome::Unreadable:
            return Fail(1, "the plug-in could not read settings file " + options.settingsPath);
        case spyr_host::PluginHost::Outcome::PathNotUtf8:
            return Fail(2, "the settings path is not UTF-8: " + settingsPath);
    }
    spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record);
    if (options.scale > 0) spyr_mesh::ScaleMesh(mesh, options.scale);
    const char* unit = spyr_mesh::UnitName(options.scale);

    spyr_host::StagedOutputs staged;
    bool meshWritten = false;
    for (const std::string& out : options.outputs) {
        std::string bytes;
        const spyr_host::OutputFormat format = spyr_host::FormatOf(out);
        switch (format) {
            case spyr_host::OutputFormat::Obj: bytes = spyr_mesh::WriteObj(mesh); break;
            case spyr_host::OutputFormat::Stl: bytes = spyr_mesh::WriteStl(mesh); break;
            case spyr_host::OutputFormat::Ply: bytes = spyr_mesh::WritePly(mesh); break;
            case spyr_host::OutputFormat::Svg: bytes = spyr_mesh::WriteSvg(mesh, unit); break;
            case spyr_host::OutputFormat::Unknown: return Fail(2, "unknown output format " + out);
        }
        meshWritten = meshWritten || IsMeshFormat(format);
        if (!staged.Stage(out, bytes, error)) return Fail(2, error);
    }
    if (!staged.Commit(error)) return Fail(2, error);

    const spyr_mesh::MeshStats stats = spyr_mesh::Measure(mesh);
    const spyr_mesh::SpringFacts facts = spyr_mesh::SpringFactsOf(spyr_mesh::HandedSettings(handedBytes), stats, options.scale);
    if (meshWritten) {
        const std::string warning = spyr_mesh::SlicerWarning(mesh, stats, facts);
        if (!warning.empty()) std::fprintf(stderr, "spyr: warning: %s\n", warning.c_str());
    }
    if (options.info) PrintInfo(plugin, *record, stats, mesh, facts, options.scale);
    else if (options.outputs.empty()) std::printf("generated %d x %d grid; nothing to write (use -o FILE or --info)\n",
                                                  record->ProfileCount, record->RowCount);
    return 0;
}
