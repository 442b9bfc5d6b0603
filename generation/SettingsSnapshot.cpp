#include "generation/SettingsSnapshot.h"

#include "platform/HostFiles.h"
#include "settings/Utf.h"

namespace spyr_generation {

namespace host_files = spyr::host_files;

SettingsSnapshot::~SettingsSnapshot() {
    if (!path_.empty()) host_files::RemoveFile(path_);
}

bool SettingsSnapshot::Create(std::string_view contents, std::string& error, std::string& note) {
    std::string dir = host_files::TemporaryDirectory();
    if (!spyr::IsValidUtf8(dir)) {
        dir = host_files::DefaultTemporaryDirectory();
        note = "TMPDIR is not UTF-8, which the plug-in cannot be given; the settings copy goes to " + dir;
    }
    std::string reason;
    switch (host_files::CreateTemporaryFile(dir, "spyr-settings-", contents, path_, reason)) {
        case host_files::TemporaryFault::None: return true;
        case host_files::TemporaryFault::Create:
            error = "cannot create a temporary settings file in " + dir + ": " + reason;
            break;
        case host_files::TemporaryFault::Write:
            error = "cannot write the temporary settings file " + path_ + ": " + reason;
            break;
    }
    path_.clear();
    return false;
}

}  // namespace spyr_generation
