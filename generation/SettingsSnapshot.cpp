/*
 * Writes the given bytes to a temporary file and removes that file when the owning object is
 * destroyed. Create takes its directory from SnapshotFolder, and path_ carries the file's name on
 * to the destructor, where an empty path_ means there is nothing to remove.
 */
#include "generation/SettingsSnapshot.h"

#include "platform/HostFiles.h"
#include "settings/Utf.h"

namespace spyr_generation {

namespace host_files = spyr::host_files;

SettingsSnapshot::~SettingsSnapshot() {
    if (!path_.empty()) host_files::RemoveFile(path_);
}

std::string SnapshotFolder(std::string* note) {
    std::string dir = host_files::TemporaryDirectory();
    if (spyr::IsValidUtf8(dir)) return dir;
    std::string fallback = host_files::DefaultTemporaryDirectory();
    // Written only on the fallback; otherwise the caller's string keeps what it held. Through
    // Create the note stays set even when making the file then fails.
    if (note != nullptr) {
        *note = "TMPDIR is not UTF-8, which the plug-in cannot be given; the settings copy goes to " + fallback;
    }
    return fallback;
}

bool SettingsSnapshot::Create(std::string_view contents, std::string& error, std::string& note) {
    const std::string dir = SnapshotFolder(&note);
    // The path is named before the file exists (HostFiles), so that nothing
    // made escapes removal; the words name no file, only the folder.
    std::string reason;
    switch (host_files::CreateTemporaryFile(dir, "spyr-settings-", contents, path_, reason)) {
        case host_files::TemporaryFault::None: return true;
        case host_files::TemporaryFault::Create:
            error = "cannot make the plug-in's private copy of the settings in the temporary folder: " + reason;
            break;
        case host_files::TemporaryFault::Write:
            error = "cannot write the plug-in's private copy of the settings in the temporary folder: " + reason;
            break;
    }
    // Only the two faults get here, since success returns from inside the switch. With path_
    // empty, the destructor removes nothing.
    path_.clear();
    return false;
}

}  // namespace spyr_generation
