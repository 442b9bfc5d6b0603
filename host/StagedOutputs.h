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
// Whatever is still staged is removed on destruction.
class StagedOutputs {
public:
    StagedOutputs() = default;
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    bool Stage(const std::string& path, const std::string& bytes, std::string& error);
    bool Commit(std::string& error);

private:
    struct Staged {
        std::string temp, target;
        std::string backup;  // the target's earlier file, kept until the commit ends
        bool existed = false;
    };
    void Undo(std::size_t committed);

    std::vector<Staged> staged_;
};

}  // namespace spyr_host

#endif
