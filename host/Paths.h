// What spyr asks the file system about the paths it is given, before it
// writes anything: what each output's target is (links followed), whether
// two of them, or one and the settings file, are the same file.
#ifndef SPYR_HOST_PATHS_H
#define SPYR_HOST_PATHS_H

#include <cstdint>
#include <string>

namespace spyr_host {

enum class TargetKind {
    New,             // nothing there yet
    File,            // a regular file, rewritten as a whole new file put in its place
    Stream,          // a FIFO or a character device, written straight through
    StandardOutput,  // -o FORMAT:-
    Other,           // a directory, socket or block device: replaced like a file, if it can be
};

struct Target {
    std::string name;  // as given, for messages
    std::string path;  // the file written: every symbolic link followed
    TargetKind kind = TargetKind::New;
    // An existing file's, to keep: mode bits (on Windows its attributes),
    // owner, group, and its number of names (hard links).
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t links = 0;
    // Which file it is: the file's own device and inode (on Windows its
    // volume's serial number and its file index), or, for a new one, its
    // folder's and its name there.
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::string leaf;  // a new file's name in its folder
};

// `name` as spyr will write it; `standardOutput` for -o FORMAT:-. False
// with a message for a chain of links that never ends.
bool ResolveTarget(const std::string& name, bool standardOutput, Target& target, std::string& error);

// The two are one file, or one new name.
bool SameTarget(const Target& a, const Target& b);

// The target is the file at `path` (which may not exist).
bool IsFileAt(const Target& target, const std::string& path);

// The path ends in a chain of symbolic links that never ends: it names
// something, which cannot be opened.
bool EndsInLinkLoop(const std::string& path);

// The folder of a path, as written ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace spyr_host

#endif
