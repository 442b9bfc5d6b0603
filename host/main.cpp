// spyr: loads the libSpyr plug-in as a host does, generates a coil and
// exports it as a mesh or a picture.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "mesh/Mesh.h"
#include "mesh/MeshCheck.h"
#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"
#include "mesh/ScaleCheck.h"
#include "mesh/SpringFacts.h"
#include "Interrupts.h"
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

// Run's result when a signal stopped it; main then dies of the signal.
constexpr int kInterrupted = -1;

// Everything that makes temporary files lives in here, so that they are
// gone when it returns, whichever way.
int Run(int argc, char** argv) {
    using spyr_host::Interruption;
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
    spyr_host::TempSettingsFile overlay;
    spyr::ShapeSettingsRecord handed{};  // what the plug-in is handed, for the spring's facts
    {
        // Held only until the copy is made: the plug-in reads the file again.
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
        if (options.overrides.empty()) {
            handed = spyr_mesh::HandedSettings(original.view());
        } else {
            std::string transcoded;
            const std::string text =
                spyr_host::ApplyOverrides(spyr::DecodeIniText(original.view(), transcoded), options.overrides);
            handed = spyr_mesh::HandedSettings(text);
            if (Interruption() != 0) return kInterrupted;
            std::string note;
            if (!overlay.Create(text, error, note)) return Fail(2, error);
            if (!note.empty()) std::fprintf(stderr, "spyr: note: %s\n", note.c_str());
            settingsPath = overlay.path();
        }
    }
    if (Interruption() != 0) return kInterrupted;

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
    if (Interruption() != 0) return kInterrupted;

    bool meshWritten = false, floats = false, doubles = options.info;
    for (const std::string& out : options.outputs) {
        const spyr_host::OutputFormat format = spyr_host::FormatOf(out);
        meshWritten = meshWritten || IsMeshFormat(format);
        floats = floats || format == spyr_host::OutputFormat::Stl || format == spyr_host::OutputFormat::Ply;
        doubles = doubles || format == spyr_host::OutputFormat::Obj || format == spyr_host::OutputFormat::Svg;
    }
    spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record);
    spyr_mesh::MeshStats stats = spyr_mesh::Measure(mesh);
    spyr_mesh::SpringFacts facts = spyr_mesh::SpringFactsOf(handed, stats, 0);
    std::string slicerWarning = meshWritten ? spyr_mesh::SlicerWarning(mesh, stats, facts) : "";
    std::string scaleWarning;
    if (options.scale > 0) {
        const spyr_mesh::MeshStats shape = stats;
        spyr_mesh::ScaleMesh(mesh, options.scale);
        stats = spyr_mesh::Measure(mesh);
        const spyr_mesh::ScaleVerdict verdict = spyr_mesh::CheckScale(shape, stats, options.scale, floats, doubles);
        if (!verdict.refusal.empty()) return Fail(2, verdict.refusal);
        scaleWarning = verdict.warning;
        facts = spyr_mesh::SpringFactsOf(handed, stats, options.scale);
        // The shape is judged again in millimetres, so that the warning
        // quotes them, where the check's arithmetic holds at this scale;
        // elsewhere the judgement in model units stands, so that a scale
        // alone never gives a shape a fault.
        if (meshWritten && verdict.checksHold) {
            slicerWarning = spyr_mesh::SlicerWarning(mesh, stats, facts);
        } else if (!slicerWarning.empty()) {
            slicerWarning += " (measured in model units)";
        }
    }
    const char* unit = spyr_mesh::UnitName(options.scale);

    spyr_host::StagedOutputs staged;
    for (const std::string& out : options.outputs) {
        if (Interruption() != 0) return kInterrupted;
        std::string bytes;
        switch (spyr_host::FormatOf(out)) {
            case spyr_host::OutputFormat::Obj: bytes = spyr_mesh::WriteObj(mesh); break;
            case spyr_host::OutputFormat::Stl: bytes = spyr_mesh::WriteStl(mesh); break;
            case spyr_host::OutputFormat::Ply: bytes = spyr_mesh::WritePly(mesh); break;
            case spyr_host::OutputFormat::Svg: bytes = spyr_mesh::WriteSvg(mesh, unit); break;
            case spyr_host::OutputFormat::Unknown: return Fail(2, "unknown output format " + out);
        }
        if (!staged.Stage(out, bytes, error)) return Fail(2, error);
    }
    {
        // Finished once begun: a signal now waits until every target is new
        // or, if one cannot be replaced, every target is as it was.
        const spyr_host::InterruptsHeld held;
        if (Interruption() != 0) return kInterrupted;
        if (!staged.Commit(error)) return Fail(2, error);
    }

    if (!scaleWarning.empty()) std::fprintf(stderr, "spyr: warning: %s\n", scaleWarning.c_str());
    if (!slicerWarning.empty()) std::fprintf(stderr, "spyr: warning: %s\n", slicerWarning.c_str());
    if (options.info) PrintInfo(plugin, *record, stats, mesh, facts, options.scale);
    else if (options.outputs.empty()) std::printf("generated %d x %d grid; nothing to write (use -o FILE or --info)\n",
                                                  record->ProfileCount, record->RowCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    spyr_host::CatchInterrupts();
    int status;
    try {
        status = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Run's temporary files are removed by now.
        std::fputs("spyr: out of memory\n", stderr);
        status = 1;
    }
    spyr_host::ActOnInterruption();
    return status;
}
