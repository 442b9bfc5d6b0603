#ifndef SPYR_HOST_STAGEDOUTPUTS_H
#define SPYR_HOST_STAGEDOUTPUTS_H

#include <string>
#include <vector>

namespace spyr_host {

// Output files written all or nothing. Each is first written in full to a
// temporary file beside its target; Commit then renames them into place one
// by one, each replacement atomic. If a rename fails, the targets already
// replaced get their earlier contents back (or are removed if they did not
// exist), so either every output is new or every target is as it was.
// Temporary and backup names are cut to fit the file system's limit on
// names, so every target name it allows works. Whatever is still staged is
// removed on destruction.
class StagedOutputs {
public:
    StagedOutputs() = default;
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    bool Stage(const std::string& path, const std::string& bytes, std::string& error);
    // Allocates nothing until it has finished or rolled back, so exhausted
    // memory cannot stop it half-way.
    bool Commit(std::string& error);

private:
    struct Staged {
        std::string temp;  // the new file; empty once renamed into place
        std::string target;
        std::string backup;    // a name for the target's earlier file, made unique by the commit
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
