#include "host/StagedOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/Interrupts.h"
#include "host/WriteAll.h"

namespace spyr_host {
namespace {

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden mkstemp pattern beside `target`: "." + its name + `tail` (which
// ends in XXXXXX), the name cut at a character boundary where the whole
// would pass the file system's limit on names.
std::string PatternBeside(const std::string& target, const char* tail) {
    const std::string dir = FolderOf(target);
    std::string base = BaseOf(target);
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const std::size_t most = static_cast<std::size_t>(limit), tailLength = std::strlen(tail);
    const std::size_t room = most > tailLength + 1 ? most - tailLength - 1 : 0;
    if (base.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return dir + "/." + base + tail;
}

void ResetPattern(std::string& pattern) { std::memcpy(&pattern[pattern.size() - 6], "XXXXXX", 6); }

// Keeps the target's current file under the backup name while the commit
// runs: a second link where the file system has links, so the target never
// goes missing; moved aside otherwise. mkstemp finds a free name, which is
// given up again so that link() can take it.
bool KeepEarlier(const std::string& target, std::string& backup, bool& existed, bool& kept, bool& linked) {
    struct stat st;
    existed = ::lstat(target.c_str(), &st) == 0;
    if (!existed) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        ResetPattern(backup);
        const int fd = ::mkstemp(&backup[0]);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(backup.c_str());
        if (::link(target.c_str(), backup.c_str()) == 0) {
            kept = linked = true;
            return true;
        }
        if (errno == EEXIST) continue;
        kept = ::rename(target.c_str(), backup.c_str()) == 0;
        return kept;
    }
    return false;
}

// A FIFO or a device as the shell's ">" writes it. A FIFO without a reader
// is waited for, a signal ending the wait.
int WriteThrough(const Target& target, const std::string& bytes) {
    if (target.kind == TargetKind::StandardOutput) {
        const InterruptsBreakCalls breakable;
        return WriteAll(1, bytes.data(), bytes.size()) ? 0 : errno;
    }
    int fd;
    for (;;) {
        fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) break;
        if (Interruption() != 0) return EINTR;
        ::usleep(20000);  // no reader yet
    }
    if (fd < 0) return errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int failure = errno;
        ::close(fd);
        return failure;
    }
    const InterruptsBreakCalls breakable;
    return WriteAllAndClose(fd, bytes.data(), bytes.size());
}

// The new file as the old one was: owner and group first, which clears
// set-id bits, then the mode.
void TakeOver(int fd, const Target& target) {
    const uid_t uid = static_cast<uid_t>(target.uid);
    const gid_t gid = static_cast<gid_t>(target.gid);
    if (::fchown(fd, uid, gid) != 0) {
        if (::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
            // Neither may be set by this user: the new file is the user's.
        }
    }
    ::fchmod(fd, static_cast<mode_t>(target.mode & 07777));
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    for (const Staged& s : staged_) {
        if (!s.temp.empty()) ::unlink(s.temp.c_str());
    }
}

bool StagedOutputs::Stage(const Target& target, const std::string& bytes, std::string& error) {
    if (target.kind == TargetKind::Stream || target.kind == TargetKind::StandardOutput) {
        const int failure = WriteThrough(target, bytes);
        if (failure != 0) {
            const std::string name = target.kind == TargetKind::StandardOutput ? "standard output" : target.name;
            error = "cannot write " + name + ": " + std::strerror(failure);
        }
        return failure == 0;
    }
    const std::string& path = target.path;
    // A file the user may not write is not replaced either, as the shell's
    // ">" would not write it.
    if (target.kind == TargetKind::File && ::access(path.c_str(), W_OK) != 0) {
        error = "cannot write " + target.name + ": " + std::strerror(errno);
        return false;
    }
    // Listed before the file exists, so that nothing made escapes removal.
    staged_.push_back({PatternBeside(path, ".XXXXXX"), target.name, path, PatternBeside(path, ".old.XXXXXX")});
    Staged& s = staged_.back();
    const int fd = ::mkstemp(&s.temp[0]);
    if (fd < 0) {
        const int failure = errno;
        staged_.pop_back();
        error = "cannot write " + target.name + ": " + std::strerror(failure);
        if (target.kind == TargetKind::File && ::access(path.c_str(), W_OK) == 0) {
            // The file could be written, its folder cannot take the new one.
            error = "cannot write " + target.name + ": its folder " + FolderOf(path) + " cannot take a new file (" +
                    std::strerror(failure) + "), and spyr replaces a file by a whole new one beside it";
        }
        return false;
    }
    if (target.kind == TargetKind::File) {
        TakeOver(fd, target);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);  // as a plain create would
    }
    const int failure = WriteAllAndClose(fd, bytes.data(), bytes.size());
    if (failure != 0) {
        error = "cannot write " + target.name + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool StagedOutputs::CommitOne(Staged& s) {
    if (!KeepEarlier(s.target, s.backup, s.existed, s.kept, s.linked)) return false;
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0) return false;
    s.temp.clear();
    s.linked = false;  // the backup is now the earlier file's only name
    return true;
}

void StagedOutputs::Undo(std::size_t committed) {
    while (committed > 0) {
        Staged& s = staged_[--committed];
        if (!s.existed) {
            ::unlink(s.target.c_str());
        } else if (s.kept && ::rename(s.backup.c_str(), s.target.c_str()) == 0) {
            s.kept = false;
        }
        // An earlier file that cannot be put back stays under its backup
        // name rather than be lost.
    }
}

bool StagedOutputs::Commit(std::string& error) {
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        Staged& s = staged_[i];
        if (CommitOne(s)) continue;
        const int failure = errno;
        if (s.kept) {
            // Not replaced: the earlier file is still, or again, the target.
            if (s.linked ? ::unlink(s.backup.c_str()) == 0 : ::rename(s.backup.c_str(), s.target.c_str()) == 0) {
                s.kept = false;
            }
        }
        Undo(i);
        error = "cannot write " + s.name + ": " + std::strerror(failure);
        return false;
    }
    for (Staged& s : staged_) {
        if (s.kept) ::unlink(s.backup.c_str());
    }
    staged_.clear();
    return true;
}

}  // namespace spyr_host
