#include "StagedOutputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spyr_host {

StagedOutputs::~StagedOutputs() {
    for (const auto& s : staged_) ::unlink(s.first.c_str());
}

bool StagedOutputs::Stage(const std::string& path, const std::string& bytes, std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    staged_.emplace_back(temp, path);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);  // as a plain create would
    std::size_t done = 0;
    int failure = 0;
    while (failure == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) failure = errno;
        else if (n == 0) failure = EIO;
    }
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool StagedOutputs::Commit(std::string& error) {
    while (!staged_.empty()) {
        const auto& s = staged_.front();
        if (::rename(s.first.c_str(), s.second.c_str()) != 0) {
            error = "cannot write " + s.second + ": " + std::strerror(errno);
            return false;
        }
        staged_.erase(staged_.begin());
    }
    return true;
}

}  // namespace spyr_host
