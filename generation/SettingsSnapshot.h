// The settings file read once: the host reads its bytes by the plug-in's own
// rules (locks, unreadable files), computes what it needs from them, and
// hands the plug-in a private copy of exactly those bytes. A file rewritten
// meanwhile cannot make the plug-in and the host disagree, and the user's
// file is only ever read.
#ifndef SPYR_GENERATION_SETTINGSSNAPSHOT_H
#define SPYR_GENERATION_SETTINGSSNAPSHOT_H

#include <string>
#include <string_view>

namespace spyr_generation {

// Where the copy goes: TMPDIR, or /tmp when TMPDIR is unset, empty or not
// UTF-8 (`note` then says why, for the last).
std::string SnapshotFolder(std::string* note = nullptr);

// A temporary file that is removed when this goes out of scope, so that it
// never outlives the call it is made for. It goes to TMPDIR, or to /tmp when
// TMPDIR is unset, empty or not UTF-8 (the plug-in takes UTF-16 paths);
// `note` then says why, if it was set.
class SettingsSnapshot {
public:
    SettingsSnapshot() = default;
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

    // False with `error` when the copy cannot be made (the words name no
    // file: the folder is SnapshotFolder's), std::bad_alloc when memory runs
    // out; nothing is left then.
    bool Create(std::string_view contents, std::string& error, std::string& note);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace spyr_generation

#endif
