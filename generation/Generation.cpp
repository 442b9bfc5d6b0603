#include "generation/Generation.h"

#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "generation/FloatEnvironment.h"
#include "generation/PluginCall.h"
#include "generation/SettingsSnapshot.h"
#include "geometry/Execute.h"
#include "platform/HostFiles.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniText.h"
#include "settings/SettingsFile.h"
#include "settings/Utf.h"

namespace spyr_generation {
namespace {

using spyr_mesh::FindingCode;

// A plug-in keeps one record of settings for the whole module, so its
// calls run one at a time; two plug-ins need not wait for each other.
std::mutex& PluginLock(PluginExecHQ2Fn exec) {
    static std::mutex registry;
    // Never destroyed: a thread may still generate while the process exits.
    static auto* locks = new std::map<PluginExecHQ2Fn, std::unique_ptr<std::mutex>>;
    const std::lock_guard<std::mutex> held(registry);
    std::unique_ptr<std::mutex>& lock = (*locks)[exec];
    if (!lock) lock = std::make_unique<std::mutex>();
    return *lock;
}

// The generator's own code, compiled into this library, keeps its settings
// in this module's one record too.
std::mutex& ReferenceLock() {
    static std::mutex lock;
    return lock;
}

// The coil the generator makes of `settings` is the record, point for point.
bool IsCoilOf(const spyr::ShapeSettingsRecord& settings, const SpyrPassRecord& record) {
    const std::lock_guard<std::mutex> held(ReferenceLock());
    static auto* reference = new SpyrPassRecord;
    spyr::ShapeSettings = settings;
    spyr::Execute(*reference);
    if (reference->SurfaceKind != record.SurfaceKind || reference->ProfileCount != record.ProfileCount ||
        reference->RowCount != record.RowCount) {
        return false;
    }
    for (int u = 0; u < record.ProfileCount; ++u) {
        for (int v = 0; v < record.RowCount; ++v) {
            const SpyrDbl3D &a = reference->Grid[u][v], &b = record.Grid[u][v];
            if (a.x != b.x || a.y != b.y || a.z != b.z) return false;
        }
    }
    return true;
}

// How the settings read with a separator the plug-in may have taken.
struct Reading {
    std::string separator;
    SettingsReading settings;
};

Reading ReadWith(std::string_view bytes, bool missing, bool directory, std::string_view separator) {
    return {std::string(separator), ReadSettingsBytes(bytes, missing, directory, separator)};
}

// A decimal in the settings could read otherwise with another separator.
bool MayReadOtherwise(const SettingsReading& reading) {
    for (const KeyReading& key : reading.keys) {
        if (key.found && key.text.find_first_of(".,") != std::string::npos) return true;
    }
    return false;
}

Outcome Stop(Generation& g, Outcome outcome, std::string detail = {}) {
    g.outcome = outcome;
    g.detail = std::move(detail);
    return outcome;
}

}  // namespace

Generation Generate(const GenerationRequest& request, Interruption interrupted) {
    const DefaultFloatEnvironment floatEnvironment;
    Generation g;
    const std::string_view own = spyr::LocaleDecimalSeparator();

    // The settings' bytes, read once, by the plug-in's rules.
    spyr::FileBytes file;
    std::string_view bytes;
    bool given = false, missing = false, directory = false;
    if (request.fromText) {
        bytes = request.text;
        given = true;
    } else if (!spyr::IsValidUtf8(request.path)) {
        Stop(g, Outcome::PathNotUtf8);
        return g;
    } else if (!request.path.empty()) {
        const std::string path(request.path);
        const char* reason = "";
        switch (spyr::ReadSettingsFile(spyr::host_files::SystemPath(path).c_str(), file, &reason)) {
            case spyr::FileStatus::Unreadable: Stop(g, Outcome::UnreadableFile, reason); return g;
            case spyr::FileStatus::Missing:
                missing = true;
                directory = IsDirectory(path.c_str());
                break;
            case spyr::FileStatus::Read:
                bytes = file.view();
                given = true;
                break;
        }
    }
    std::string overlaid;
    if (!request.overrides.empty()) {
        std::string transcoded;
        overlaid = ApplyOverrides(spyr::DecodeIniText(bytes, transcoded), request.overrides);
        bytes = overlaid;
        given = true;
        file.Clear();
    }

    // What the plug-in will take from them, with this library's separator
    // and, where a decimal could read otherwise, with the others.
    std::vector<Reading> readings;
    readings.push_back(ReadWith(bytes, missing, directory, own));
    if (!given && !missing) readings[0].settings.notes.clear();  // the built-in defaults were asked for
    if (given && MayReadOtherwise(readings[0].settings)) {
        for (const std::string_view other : {std::string_view("."), std::string_view(",")}) {
            if (other != own) readings.push_back(ReadWith(bytes, missing, directory, other));
        }
    }
    if (interrupted != nullptr && interrupted()) {
        Stop(g, Outcome::Interrupted);
        return g;
    }

    g.record.reset(new SpyrPassRecord);
    const Reading* taken = nullptr;
    {
        // The plug-in's private copy lives for its call only, and this
        // library keeps no copy of its own meanwhile.
        SettingsSnapshot snapshot;
        std::string handedPath;  // none: the built-in defaults
        if (given) {
            std::string error;
            if (!snapshot.Create(bytes, error, g.note)) {
                Stop(g, Outcome::TemporaryFile, error);
                return g;
            }
            handedPath = snapshot.path();
        }
        file.Clear();
        std::string().swap(overlaid);

        std::string breach;
        const std::lock_guard<std::mutex> held(PluginLock(request.exec));
        switch (CallPlugin(request.exec, handedPath, *g.record, &breach)) {
            case CallOutcome::Generated: break;
            case CallOutcome::Unreadable: Stop(g, Outcome::PluginFailed); return g;
            case CallOutcome::PathNotUtf8: Stop(g, Outcome::PathNotUtf8); return g;
            case CallOutcome::BrokenRecord: Stop(g, Outcome::BrokenRecord, breach); return g;
        }
        for (const Reading& r : readings) {
            if (IsCoilOf(r.settings.handed, *g.record)) {
                taken = &r;
                break;
            }
        }
    }

    // The facts follow the record: the settings it is the coil of, read
    // with the separator that makes it so; none, when no reading does.
    const Reading& shown = taken != nullptr ? *taken : readings[0];
    g.settings = shown.settings;
    g.separator = shown.separator;
    if (taken == nullptr) {
        g.settings.notes.push_back(spyr_mesh::MakeFinding(FindingCode::RecordNotSettings));
    } else if (taken != &readings[0]) {
        spyr_mesh::Finding note = spyr_mesh::MakeFinding(FindingCode::PluginSeparator);
        note.text = taken->separator;
        g.settings.notes.push_back(std::move(note));
    }
    g.scale = request.scale;
    if (request.scaleFromFile && g.settings.scale.readable) {
        g.scale = g.settings.scale.value;
        g.scaleFromFile = true;
    }
    g.coil = spyr_mesh::MakeCoilMesh(*g.record, taken != nullptr ? &taken->settings.handed : nullptr, g.scale);
    return g;
}

}  // namespace spyr_generation
