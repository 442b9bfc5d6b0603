// spyr: loads the libSpyr plug-in as a host does, generates a coil and
// exports it as a mesh or a picture.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "generation/FindingWords.h"
#include "generation/Generation.h"
#include "host/Interrupts.h"
#include "host/Manual.h"
#include "host/Options.h"
#include "host/PluginHost.h"
#include "host/StagedOutputs.h"
#include "mesh/CoilMesh.h"
#include "mesh/Findings.h"
#include "mesh/MeshInfo.h"
#include "mesh/OutputFormats.h"
#include "mesh/PlainNumbers.h"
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

// spyr's own words for what the scale and the number types do: its
// option, and where it writes doubles.
std::string ScaleOption(double scale) { return "--scale " + spyr_mesh::PlainG(scale, 3); }
const spyr_generation::Vocabulary kSpyrWords = {ScaleOption, "coordinates as doubles (OBJ, SVG, --info)"};

bool Interrupted() { return spyr_host::Interruption() != 0; }

// The user's file is read once, as the plug-in reads it, so that a path
// means the same with and without --set. The plug-in gets a private copy of
// those bytes (with --set, of the text with the overrides in front), and the
// spring's facts come from the same bytes: a file rewritten meanwhile cannot
// make them disagree. The user's file is never written.
int Generate(const spyr_host::Options& options, const char* argv0, spyr_host::PluginHost& plugin,
             spyr_generation::Generation& g) {
    const std::string& path = options.settingsPath;
    if (!spyr::IsValidUtf8(path)) {
        return Fail(2, "the settings path is not UTF-8, so the plug-in cannot be given it: " + path);
    }
    std::string error;
    const std::string pluginPath =
        options.pluginPath.empty() ? spyr_host::DefaultPluginPath(argv0) : options.pluginPath;
    if (!plugin.Load(pluginPath, error)) return Fail(1, error);

    spyr_generation::GenerationRequest request;
    request.exec = plugin.Exec();
    request.path = path;
    request.overrides = options.overrides;
    request.scale = options.scale;
    g = spyr_generation::Generate(request, Interrupted);
    using spyr_generation::Outcome;
    switch (g.outcome) {
        case Outcome::Generated: break;
        case Outcome::UnreadableFile: return Fail(1, "cannot read settings file " + path + ": " + g.detail);
        case Outcome::PathNotUtf8: return Fail(2, "the settings path is not UTF-8: " + path);
        case Outcome::TemporaryFile: return Fail(2, g.detail);
        case Outcome::PluginFailed: return Fail(1, "the plug-in could not read settings file " + path);
        case Outcome::BrokenRecord: return Fail(1, "plug-in " + pluginPath + " broke its contract: " + g.detail);
        case Outcome::Interrupted: return kInterrupted;
    }
    using spyr_mesh::FindingCode;
    const std::vector<spyr_mesh::Finding>& notes = g.settings.notes;
    if (spyr_mesh::Find(notes, FindingCode::NoFile) != nullptr ||
        spyr_mesh::Find(notes, FindingCode::Directory) != nullptr) {
        std::fprintf(stderr, "spyr: note: no settings file at %s; the built-in defaults apply\n", path.c_str());
    }
    if (!g.note.empty()) std::fprintf(stderr, "spyr: note: %s\n", g.note.c_str());
    return kGoOn;
}

// Every output in full beside its target, then all renamed into place.
int WriteOutputs(const spyr_host::Options& options, const spyr_mesh::CoilMesh& coil) {
    spyr_host::StagedOutputs staged;
    std::string error;
    for (const std::string& out : options.outputs) {
        if (spyr_host::Interruption() != 0) return kInterrupted;
        const spyr_mesh::OutputFormatSpec* format = spyr_host::FormatOf(out);
        if (format == nullptr) return Fail(2, "unknown output format " + out);
        if (!staged.Stage(out, spyr_mesh::WriteOutput(format->format, coil.mesh, options.scale), error)) {
            return Fail(2, error);
        }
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
    spyr_generation::Generation g;
    if (const int status = Generate(options, argv[0], plugin, g); status != kGoOn) return status;
    if (spyr_host::Interruption() != 0) return kInterrupted;

    // What the outputs hold: the findings about other number types are not
    // the user's concern.
    bool meshWritten = false, floats = false, doubles = options.info;
    for (const std::string& out : options.outputs) {
        const spyr_mesh::OutputFormatSpec* format = spyr_host::FormatOf(out);
        if (format == nullptr) continue;
        meshWritten = meshWritten || format->mesh;
        floats = floats || format->floats;
        doubles = doubles || !format->floats;
    }
    const std::vector<spyr_mesh::Finding> findings = spyr_generation::Concerning(g.coil.findings, floats, doubles);
    const std::string refusal = spyr_generation::RefusalWords(findings, kSpyrWords);
    if (!refusal.empty()) return Fail(2, refusal);
    if (const int status = WriteOutputs(options, g.coil); status != kGoOn) return status;

    const std::string numbers = spyr_generation::NumberWords(findings, kSpyrWords);
    if (!numbers.empty()) std::fprintf(stderr, "spyr: warning: %s\n", numbers.c_str());
    const std::string shape = spyr_generation::ShapeWords(findings);
    if (meshWritten && !shape.empty()) std::fprintf(stderr, "spyr: warning: %s\n", shape.c_str());
    if (options.info)
        PrintInfo(plugin, *g.record, g.coil, options.scale);
    else if (options.outputs.empty())
        std::printf("generated %d x %d grid; nothing to write (use -o FILE or --info)\n", g.record->ProfileCount,
                    g.record->RowCount);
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
