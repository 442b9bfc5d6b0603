#ifndef SPYR_HOST_STAGEDOUTPUTS_H
#define SPYR_HOST_STAGEDOUTPUTS_H

#include <string>
#include <vector>

#include "host/Paths.h"
#include "platform/Platform.h"

namespace spyr_host {

// Output files written all or nothing. Each is first written in full to a
// temporary file beside its target; Commit then renames them into place one
// by one, each replacement atomic. If a rename fails, the targets already
// replaced get their earlier contents back (or are removed if they did not
// exist), so either every output is new or every target is as it was.
// Temporary and backup names are cut to fit the file system's limit on
// names, so every target name it allows works. Whatever is still staged is
// removed on destruction.
//
// A target that is a file keeps its mode bits, and its owner and group
// where the user may set them; a symbolic link is followed and the file it
// names replaced, the link kept. The new file takes the place of the old
// one, so other hard links to it keep the earlier contents (the caller
// says so). A FIFO, a character device or standard output cannot be
// replaced: it is written straight through as it is staged, which cannot
// be taken back.
class StagedOutputs {
public:
    StagedOutputs() = default;
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    bool Stage(const Target& target, const std::string& bytes, std::string& error);
    // Allocates nothing until it has finished or rolled back, so exhausted
    // memory cannot stop it half-way.
    bool Commit(std::string& error);

private:
    // A name in the system's own form (UTF-8 bytes; UTF-16 on Windows),
    // made when the output is staged, so that the commit has every name
    // it needs before it starts.
    using SystemName = std::basic_string<spyr::platform::PathUnit>;
    struct Staged {
        SystemName temp;       // the new file; empty once renamed into place
        std::string name;      // the target as given, for messages
        SystemName target;     // the file replaced: links followed
        SystemName backup;     // a name for the target's earlier file, made unique by the commit
        bool existed = false;  // the target existed when the commit reached it
        bool kept = false;     // `backup` holds the earlier file
        bool linked = false;   // ... as a second link, the target still holding it too
    };
    bool CommitOne(Staged& s);
    void Undo(std::size_t committed);

    std::vector<Staged> staged_;
};

}  // namespace spyr_host

#endif
