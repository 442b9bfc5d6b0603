// spyr: loads the libSpyr plug-in as a host does, generates a coil and
// exports it as a mesh or a picture.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "capi/SettingsSnapshot.h"
#include "host/Interrupts.h"
#include "host/Manual.h"
#include "host/Options.h"
#include "host/PluginHost.h"
#include "host/SettingsOverlay.h"
#include "host/StagedOutputs.h"
#include "mesh/CoilMesh.h"
#include "mesh/MeshInfo.h"
#include "mesh/MeshWriters.h"
#include "settings/IniText.h"
#include "settings/SettingsFile.h"
#include "settings/Utf.h"

namespace {

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "spyr: %s\n", message.c_str());
    return status;
}

void PrintInfo(const spyr_host::PluginHost& plugin, const SpyrPassRecord& record, const spyr_mesh::CoilMesh& coil,
               double scale) {
    const spyr_host::Registration reg = plugin.Register();
    std::printf("plug-in:      %s\n", plugin.Name().c_str());
    std::printf("registration: %s %s %s %s %d %.17g\n", reg.makerCode.c_str(), reg.productSuffix.c_str(),
                reg.idCode.c_str(), reg.pluginId.c_str(), reg.zero, reg.date);
    std::fputs(spyr_mesh::MeshInfo(record, coil.mesh, coil.stats, coil.facts, scale).c_str(), stdout);
}

// Run's result when a signal stopped it; main then dies of the signal.
constexpr int kInterrupted = -1;
constexpr int kGoOn = 0;

// The settings the plug-in is handed: its private copy of them, or no path
// for the built-in defaults, and what it will take from them.
struct HandedFile {
    std::string path;
    spyr::ShapeSettingsRecord settings{};
};

// The user's file is read once, as the plug-in reads it, so that a path
// means the same with and without --set. The plug-in gets a private copy of
// those bytes (with --set, of the text with the overrides in front), and the
// spring's facts come from the same bytes: a file rewritten meanwhile cannot
// make them disagree. The user's file is never written.
int ReadSettings(const spyr_host::Options& options, spyr_capi::SettingsSnapshot& snapshot, HandedFile& handed) {
    const std::string& path = options.settingsPath;
    if (!spyr::IsValidUtf8(path)) {
        return Fail(2, "the settings path is not UTF-8, so the plug-in cannot be given it: " + path);
    }
    spyr::FileBytes original;
    bool found = false;
    if (!path.empty()) {
        const char* reason = "";
        switch (spyr::ReadSettingsFile(path.c_str(), original, &reason)) {
            case spyr::FileStatus::Unreadable: return Fail(1, "cannot read settings file " + path + ": " + reason);
            case spyr::FileStatus::Missing:
                std::fprintf(stderr, "spyr: note: no settings file at %s; the built-in defaults apply\n", path.c_str());
                break;
            case spyr::FileStatus::Read: found = true; break;
        }
    }
    std::string_view bytes = original.view();
    std::string text;
    if (!options.overrides.empty()) {
        std::string transcoded;
        text = spyr_host::ApplyOverrides(spyr::DecodeIniText(bytes, transcoded), options.overrides);
        bytes = text;
    } else if (!found) {
        handed.settings = spyr_mesh::HandedSettings({});
        return kGoOn;
    }
    handed.settings = spyr_mesh::HandedSettings(bytes);
    if (spyr_host::Interruption() != 0) return kInterrupted;
    std::string error, note;
    if (!snapshot.Create(bytes, error, note)) return Fail(2, error);
    if (!note.empty()) std::fprintf(stderr, "spyr: note: %s\n", note.c_str());
    handed.path = snapshot.path();
    return kGoOn;
}

int Generate(const spyr_host::Options& options, const char* argv0, const std::string& path,
             spyr_host::PluginHost& plugin, SpyrPassRecord& record) {
    std::string error;
    const std::string pluginPath =
        options.pluginPath.empty() ? spyr_host::DefaultPluginPath(argv0) : options.pluginPath;
    if (!plugin.Load(pluginPath, error)) return Fail(1, error);
    std::string breach;
    switch (plugin.Generate(path, record, breach)) {
        case spyr_host::PluginHost::Outcome::Generated: return kGoOn;
        case spyr_host::PluginHost::Outcome::Unreadable:
            return Fail(1, "the plug-in could not read settings file " + options.settingsPath);
        case spyr_host::PluginHost::Outcome::PathNotUtf8: return Fail(2, "the settings path is not UTF-8: " + path);
        case spyr_host::PluginHost::Outcome::BrokenRecord:
            return Fail(1, "plug-in " + pluginPath + " broke its contract: " + breach);
    }
    return kGoOn;
}

// Every output in full beside its target, then all renamed into place.
int WriteOutputs(const spyr_host::Options& options, const spyr_mesh::CoilMesh& coil) {
    using spyr_host::OutputFormat;
    spyr_host::StagedOutputs staged;
    std::string error;
    for (const std::string& out : options.outputs) {
        if (spyr_host::Interruption() != 0) return kInterrupted;
        std::string bytes;
        switch (spyr_host::FormatOf(out)) {
            case OutputFormat::Obj: bytes = spyr_mesh::WriteObj(coil.mesh); break;
            case OutputFormat::Stl: bytes = spyr_mesh::WriteStl(coil.mesh); break;
            case OutputFormat::Ply: bytes = spyr_mesh::WritePly(coil.mesh); break;
            case OutputFormat::Svg: bytes = spyr_mesh::WriteSvg(coil.mesh, spyr_mesh::UnitName(options.scale)); break;
            case OutputFormat::Unknown: return Fail(2, "unknown output format " + out);
        }
        if (!staged.Stage(out, bytes, error)) return Fail(2, error);
    }
    // Finished once begun: a signal now waits until every target is new
    // or, if one cannot be replaced, every target is as it was.
    const spyr_host::InterruptsHeld held;
    if (spyr_host::Interruption() != 0) return kInterrupted;
    if (!staged.Commit(error)) return Fail(2, error);
    return kGoOn;
}

// Everything that makes temporary files lives in here, so that they are
// gone when it returns, whichever way.
int Run(int argc, char** argv) {
    using spyr_host::OutputFormat;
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

    spyr_host::PluginHost plugin;
    HandedFile handed;
    std::unique_ptr<SpyrPassRecord> record;
    {
        // The plug-in's private copy of the settings lives for its call only.
        spyr_capi::SettingsSnapshot snapshot;
        if (const int status = ReadSettings(options, snapshot, handed); status != kGoOn) return status;
        if (spyr_host::Interruption() != 0) return kInterrupted;
        record.reset(new SpyrPassRecord);
        if (const int status = Generate(options, argv[0], handed.path, plugin, *record); status != kGoOn) {
            return status;
        }
    }
    if (spyr_host::Interruption() != 0) return kInterrupted;

    bool meshWritten = false, floats = false, doubles = options.info;
    for (const std::string& out : options.outputs) {
        const OutputFormat format = spyr_host::FormatOf(out);
        meshWritten =
            meshWritten || format == OutputFormat::Obj || format == OutputFormat::Stl || format == OutputFormat::Ply;
        floats = floats || format == OutputFormat::Stl || format == OutputFormat::Ply;
        doubles = doubles || format == OutputFormat::Obj || format == OutputFormat::Svg;
    }
    const spyr_mesh::CoilMesh coil = spyr_mesh::MakeCoilMesh(*record, handed.settings, options.scale, floats, doubles);
    if (!coil.refusal.empty()) return Fail(2, coil.refusal);
    if (const int status = WriteOutputs(options, coil); status != kGoOn) return status;

    if (!coil.scaleWarning.empty()) std::fprintf(stderr, "spyr: warning: %s\n", coil.scaleWarning.c_str());
    if (meshWritten && !coil.shapeWarning.empty()) {
        std::fprintf(stderr, "spyr: warning: %s\n", coil.shapeWarning.c_str());
    }
    if (options.info)
        PrintInfo(plugin, *record, coil, options.scale);
    else if (options.outputs.empty())
        std::printf("generated %d x %d grid; nothing to write (use -o FILE or --info)\n", record->ProfileCount,
                    record->RowCount);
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
