#include "StagedOutputs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/WriteAll.h"

namespace spyr_host {
namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A free name beside `target` for its earlier file: made unique by mkstemp,
// then given up so that link() can take it.
bool FreeNameBeside(const std::string& target, std::string& name) {
    name = DirectoryOf(target) + "/." + BaseOf(target) + ".old.XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

// Keeps the target's current file under another name while the commit runs:
// a second link where the file system has links, so the target never goes
// missing; moved aside otherwise.
bool KeepEarlier(const std::string& target, std::string& backup, bool& existed) {
    struct stat st;
    existed = ::lstat(target.c_str(), &st) == 0;
    if (!existed) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!FreeNameBeside(target, backup)) return false;
        if (::link(target.c_str(), backup.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        return ::rename(target.c_str(), backup.c_str()) == 0;
    }
    return false;
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    for (const Staged& s : staged_) {
        ::unlink(s.temp.c_str());
        if (!s.backup.empty()) ::unlink(s.backup.c_str());
    }
}

bool StagedOutputs::Stage(const std::string& path, const std::string& bytes, std::string& error) {
    std::string temp = DirectoryOf(path) + "/." + BaseOf(path) + ".XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    staged_.push_back({temp, path, "", false});
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);  // as a plain create would
    const int failure = spyr_mesh::WriteAllAndClose(fd, bytes.data(), bytes.size());
    if (failure != 0) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

void StagedOutputs::Undo(std::size_t committed) {
    while (committed > 0) {
        Staged& s = staged_[--committed];
        if (s.existed) {
            if (::rename(s.backup.c_str(), s.target.c_str()) == 0) s.backup.clear();
        } else {
            ::unlink(s.target.c_str());
        }
    }
}

bool StagedOutputs::Commit(std::string& error) {
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        Staged& s = staged_[i];
        if (!KeepEarlier(s.target, s.backup, s.existed) || ::rename(s.temp.c_str(), s.target.c_str()) != 0) {
            const int failure = errno;
            error = "cannot write " + s.target + ": " + std::strerror(failure);
            if (s.existed && !s.backup.empty() && ::access(s.target.c_str(), F_OK) != 0) {
                // Moved aside but not replaced: put it back.
                if (::rename(s.backup.c_str(), s.target.c_str()) == 0) s.backup.clear();
            }
            Undo(i);
            return false;
        }
    }
    for (Staged& s : staged_) {
        if (!s.backup.empty()) ::unlink(s.backup.c_str());
    }
    staged_.clear();
    return true;
}

}  // namespace spyr_host
