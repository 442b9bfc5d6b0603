#ifndef SPYR_HOST_STAGEDOUTPUTS_H
#define SPYR_HOST_STAGEDOUTPUTS_H

#include <string>
#include <utility>
#include <vector>

namespace spyr_host {

// Output files written all or nothing: each goes to a temporary file beside
// its target first; only when every one is complete are they renamed into
// place. Whatever is still staged is removed on destruction.
class StagedOutputs {
public:
    StagedOutputs() = default;
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    bool Stage(const std::string& path, const std::string& bytes, std::string& error);
    bool Commit(std::string& error);

private:
    std::vector<std::pair<std::string, std::string>> staged_;  // temporary, target
};

}  // namespace spyr_host

#endif
