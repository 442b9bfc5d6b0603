// spyr: loads the libSpyr plug-in as a host does, generates a coil and
// exports it as a mesh or a picture.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "generation/FindingWords.h"
#include "generation/Generation.h"
#include "generation/SettingsSnapshot.h"
#include "host/Entry.h"
#include "host/Interrupts.h"
#include "host/Manual.h"
#include "host/Messages.h"
#include "host/Options.h"
#include "host/Paths.h"
#include "host/PluginHost.h"
#include "host/StagedOutputs.h"
#include "mesh/CoilMesh.h"
#include "mesh/Findings.h"
#include "mesh/MeshInfo.h"
#include "mesh/OutputFormats.h"
#include "mesh/PlainNumbers.h"
#include "platform/HostFiles.h"
#include "settings/SettingsFile.h"
#include "settings/SetupKeys.h"
#include "settings/Utf.h"

namespace {

// Every message is one line, whatever the paths and texts in it hold.
void Say(const std::string& message) { std::fprintf(stderr, "spyr: %s\n", spyr_host::OneLine(message).c_str()); }

int Fail(int status, const std::string& message) {
    Say(message);
    return status;
}

// The registration as the plug-in's contract gives it: registration value
// 5 is 0, 6 a date, and the call returns 0.
std::string RegistrationFault(const spyr_host::Registration& reg) {
    std::string fault;
    auto add = [&fault](const std::string& what) { fault += (fault.empty() ? "" : "; ") + what; };
    if (reg.zero != 0) add("its fifth value is " + std::to_string(reg.zero) + ", not 0");
    if (!std::isfinite(reg.date))
        add("its date is " + std::string(std::isnan(reg.date) ? "NaN" : "infinite") + ", not a date");
    if (reg.result != 0) add("it returned " + std::to_string(reg.result) + ", not 0");
    return fault;
}

void PrintInfo(const spyr_host::PluginHost& plugin, const SpyrPassRecord& record, const spyr_mesh::CoilMesh& coil,
               double scale) {
    const spyr_host::Registration reg = plugin.Register();
    std::printf("plug-in:      %s\n", plugin.Name().c_str());
    std::printf("registration: %s %s %s %s %d %.17g\n", reg.makerCode.c_str(), reg.productSuffix.c_str(),
                reg.idCode.c_str(), reg.pluginId.c_str(), reg.zero, reg.date);
    std::fputs(spyr_mesh::MeshInfo(record, coil.mesh, coil.stats, coil.facts, scale).c_str(), stdout);
    const std::string fault = RegistrationFault(reg);
    if (!fault.empty()) Say("warning: the plug-in's registration is not what a host expects: " + fault);
}

// Run's result when a signal stopped it; main then dies of the signal.
constexpr int kInterrupted = -1;
constexpr int kGoOn = 0;

// spyr's own words for what the scale and the number types do: its
// option, and where it writes doubles; and how its user reads decimals
// with another separator.
std::string ScaleOption(double scale) { return "--scale " + spyr_mesh::PlainG(scale, 3); }
const spyr_generation::Vocabulary kSpyrWords = {ScaleOption, "coordinates as doubles (OBJ, SVG, --info)",
                                                "run spyr in such a locale (LC_ALL or LC_NUMERIC)"};
// The same where the scale is the settings file's own.
std::string FileScale(double scale) { return "[Spyr] Scale=" + spyr_mesh::PlainG(scale, 3); }
const spyr_generation::Vocabulary kFileScaleWords = {FileScale, kSpyrWords.doubles, kSpyrWords.otherSeparator};

bool Interrupted() { return spyr_host::Interruption() != 0; }

bool SameKeyName(const std::string& a, spyr::TextView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

bool DefaultsNoted(const spyr_generation::Generation& g) {
    return spyr_mesh::Find(g.settings.notes, spyr_mesh::FindingCode::NoFile) != nullptr ||
           spyr_mesh::Find(g.settings.notes, spyr_mesh::FindingCode::Directory) != nullptr;
}

// What the plug-in read, and why a key or every key took its default: the
// settings' notes, one line each.
void SayNotes(const spyr_host::Options& options, const spyr_generation::Generation& g, bool noFile) {
    using spyr_mesh::FindingCode;
    const std::string& path = options.settingsPath;
    if (noFile && spyr_generation::IsDirectory(path.c_str())) {
        Say("note: " + path + " is a directory, not a settings file; the built-in defaults apply");
    } else if (noFile) {
        Say("note: no settings file at " + path + "; the built-in defaults apply");
    }
    for (const spyr_mesh::Finding& n : g.settings.notes) {
        if (n.code == FindingCode::NoFile) {
            Say("note: no settings file at " + path + "; the built-in defaults apply");
        } else if (n.code == FindingCode::Directory) {
            Say("note: " + path + " is a directory, not a settings file; the built-in defaults apply");
        } else if (n.code == FindingCode::NoSetupKeys && (path.empty() || noFile || DefaultsNoted(g))) {
            // Only --set made the text: the words for its keys follow.
        } else {
            const std::string words = spyr_generation::SettingsNoteWords(n, g.separator, kSpyrWords);
            if (!words.empty()) Say("note: " + words);
        }
    }
    // What the generator makes otherwise than the settings say (a clamp, a
    // value taken in another sense, a coarse helix): the coil is still the
    // plug-in's, but the user learns why it differs from what they wrote.
    const std::string taken = spyr_generation::TakenWords(g.coil.findings, g.separator);
    if (!taken.empty()) Say("note: " + taken);
    for (const auto& kv : options.overrides) {
        bool known = false;
        for (const spyr::SetupKeySpec& k : spyr::kSetupKeys) known = known || SameKeyName(kv.first, k.name);
        if (!known) {
            Say("note: --set " + kv.first + "=" + kv.second + ": " + kv.first +
                " is none of the fourteen keys the plug-in reads, so it changes nothing");
        }
    }
}

// The user's file is read once, as the plug-in reads it, so that a path
// means the same with and without --set. The plug-in gets a private copy of
// those bytes (with --set, of the text with the overrides in front), and the
// spring's facts come from the same bytes: a file rewritten meanwhile cannot
// make them disagree. The user's file is never written.
int Generate(const spyr_host::Options& options, const char* argv0, spyr_host::PluginHost& plugin,
             spyr_generation::Generation& g) {
    const std::string& path = options.settingsPath;
    // A path that names something which cannot be opened is not "no file".
    if (spyr_host::EndsInLinkLoop(path)) {
        return Fail(1, "cannot read settings file " + path + ": too many levels of symbolic links");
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
    // Without --scale, the scale the settings file keeps in its [Spyr]
    // section, if it has one.
    request.scaleFromFile = options.scale == 0;
    // The plug-in only ever gets the private copy, so a path that is not
    // UTF-8 is read here, once, by the same rules.
    spyr::FileBytes file;
    bool noFile = false;
    if (!spyr::IsValidUtf8(path)) {
        const char* reason = "";
        switch (spyr::ReadSettingsFile(spyr::host_files::SystemPath(path).c_str(), file, &reason)) {
            case spyr::FileStatus::Unreadable: return Fail(1, "cannot read settings file " + path + ": " + reason);
            case spyr::FileStatus::Missing:
                noFile = true;
                request.path = {};
                break;
            case spyr::FileStatus::Read:
                request.fromText = true;
                request.text = file.view();
                break;
        }
    }
    g = spyr_generation::Generate(request, Interrupted);
    using spyr_generation::Outcome;
    switch (g.outcome) {
        case Outcome::Generated: break;
        case Outcome::UnreadableFile: return Fail(1, "cannot read settings file " + path + ": " + g.detail);
        case Outcome::PathNotUtf8: return Fail(2, "the settings path is not UTF-8: " + path);
        case Outcome::TemporaryFile: return Fail(2, g.detail + " (" + spyr_generation::SnapshotFolder() + ")");
        case Outcome::PluginFailed:
            // spyr read the same bytes and wrote them whole: what is left is
            // the plug-in's own memory.
            return Fail(1,
                        "the plug-in made no coil: it could not read its private copy of the settings, which spyr "
                        "had read and written whole, so memory most likely ran out in the plug-in");
        case Outcome::BrokenRecord: return Fail(1, "plug-in " + pluginPath + " broke its contract: " + g.detail);
        case Outcome::Interrupted: return kInterrupted;
    }
    SayNotes(options, g, noFile);
    if (!g.note.empty()) Say("note: " + g.note);
    return kGoOn;
}

// Each output's target, links followed; none may be the settings file or
// another output.
int ResolveTargets(const spyr_host::Options& options, std::vector<spyr_host::Target>& targets) {
    std::string error;
    for (const std::string& out : options.outputs) {
        spyr_host::Target t;
        if (!spyr_host::ResolveTarget(out, spyr_host::IsStandardOutput(out), t, error)) return Fail(2, error);
        if (spyr_host::IsFileAt(t, options.settingsPath)) {
            return Fail(2, "output " + out + " is the settings file " + options.settingsPath + "; nothing was written");
        }
        for (const spyr_host::Target& other : targets) {
            if (spyr_host::SameTarget(t, other)) {
                return Fail(2, "output " + out + " is named twice (" +
                                   (other.name == out ? "twice so" : "also as " + other.name) +
                                   "); nothing was written");
            }
        }
        targets.push_back(std::move(t));
    }
    return kGoOn;
}

// Every output in full beside its target, then all renamed into place.
int WriteOutputs(const std::vector<spyr_host::Target>& targets, const spyr_mesh::CoilMesh& coil, double scale) {
    spyr_host::StagedOutputs staged;
    std::string error;
    for (const spyr_host::Target& target : targets) {
        if (spyr_host::Interruption() != 0) return kInterrupted;
        const spyr_mesh::OutputFormatSpec* format = spyr_host::FormatOf(target.name);
        if (format == nullptr) return Fail(2, "unknown output format " + target.name);
        if (!staged.Stage(target, spyr_mesh::WriteOutput(format->format, coil.mesh, scale), error)) {
            if (spyr_host::Interruption() != 0) return kInterrupted;
            return Fail(2, error);
        }
    }
    // Finished once begun: a signal now waits until every target is new
    // or, if one cannot be replaced, every target is as it was.
    const spyr_host::InterruptsHeld held;
    if (spyr_host::Interruption() != 0) return kInterrupted;
    if (!staged.Commit(error)) return Fail(2, error);
    // Every target is new: the run is done, whatever signal comes now.
    spyr_host::SettleInterruptions();
    for (const spyr_host::Target& t : targets) {
        if (t.kind == spyr_host::TargetKind::File && t.links > 1) {
            const unsigned long others = static_cast<unsigned long>(t.links) - 1;
            Say("note: " + t.name + " is a new file; its " + std::to_string(others) +
                (others == 1 ? " other name (hard link) keeps" : " other names (hard links) keep") +
                " the earlier contents");
        }
    }
    return kGoOn;
}

// What was printed reached standard output: a full disk or a closed pipe
// is an error, as in any tool (a closed pipe ends spyr by SIGPIPE, quietly,
// as it ends the others in a pipeline).
int FinishStandardOutput(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int failure = errno;
    if (flushed && !std::ferror(stdout)) return status;
    if (failure == EPIPE && spyr_host::Interruption() == SIGPIPE) {
        spyr_host::EndBy(SIGPIPE);
        return kInterrupted;
    }
    return Fail(
        2, std::string("cannot write standard output: ") + (failure != 0 ? std::strerror(failure) : "write error"));
}

// Everything that makes temporary files lives in here, so that they are
// gone when it returns, whichever way.
int Run(int argc, char** argv) {
    spyr_host::Options options;
    std::string error;
    if (!spyr_host::ParseOptions(argc, argv, options, error)) return Fail(2, error);
    if (options.help) {
        std::fputs(spyr_host::HelpText().c_str(), stdout);
        return FinishStandardOutput(0);
    }
    if (options.version) {
        std::printf("spyr %s\n", SPYR_VERSION);
        return FinishStandardOutput(0);
    }

    std::vector<spyr_host::Target> targets;
    if (const int status = ResolveTargets(options, targets); status != kGoOn) return status;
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
    const spyr_generation::Vocabulary& words = g.scaleFromFile ? kFileScaleWords : kSpyrWords;
    const std::string refusal = spyr_generation::RefusalWords(findings, words);
    if (!refusal.empty()) return Fail(2, refusal);
    if (const int status = WriteOutputs(targets, g.coil, g.scale); status != kGoOn) return status;

    const std::string numbers = spyr_generation::NumberWords(findings, words);
    if (!numbers.empty()) Say("warning: " + numbers);
    const std::string shape = spyr_generation::ShapeWords(findings);
    if (meshWritten && !shape.empty()) Say("warning: " + shape);
    if (options.info)
        PrintInfo(plugin, *g.record, g.coil, g.scale);
    else if (options.outputs.empty())
        std::printf("generated %d x %d grid; nothing to write (use -o FILE or --info)\n", g.record->ProfileCount,
                    g.record->RowCount);
    return FinishStandardOutput(0);
}

}  // namespace

int spyr_host::SpyrMain(int argc, char** argv) {
    spyr_host::CatchInterrupts();
    // What spyr prints is short: written at the end in one go, so that a
    // failure to write it is seen with its reason.
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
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
