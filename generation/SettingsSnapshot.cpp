#include "generation/SettingsSnapshot.h"

#include <stdlib.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "settings/Utf.h"

namespace spyr_generation {

SettingsSnapshot::~SettingsSnapshot() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::string SnapshotFolder(std::string* note) {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || *tmpdir == 0) return "/tmp";
    if (spyr::IsValidUtf8(tmpdir)) return tmpdir;
    if (note != nullptr) {
        *note = "TMPDIR is not UTF-8, which the plug-in cannot be given; the settings copy goes to /tmp";
    }
    return "/tmp";
}

bool SettingsSnapshot::Create(std::string_view contents, std::string& error, std::string& note) {
    const std::string dir = SnapshotFolder(&note);
    // Named before the file exists, so that nothing made escapes removal.
    path_ = dir + "/spyr-settings-XXXXXX";
    const int fd = ::mkstemp(&path_[0]);
    if (fd < 0) {
        const int failure = errno;
        path_.clear();
        error = "cannot make the plug-in's private copy of the settings in the temporary folder: " +
                std::string(std::strerror(failure));
        return false;
    }
    // stdio retries short writes and interruptions; fclose reports a failed
    // flush.
    std::FILE* out = ::fdopen(fd, "wb");
    int failure = 0;
    if (out == nullptr) {
        failure = errno;
        ::close(fd);
    } else {
        if (std::fwrite(contents.data(), 1, contents.size(), out) != contents.size())
            failure = errno != 0 ? errno : EIO;
        if (std::fclose(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    }
    if (failure != 0) {
        ::unlink(path_.c_str());
        // stdio's buffer: memory, not the file, ran out.
        if (failure == ENOMEM) {
            path_.clear();
            throw std::bad_alloc();
        }
        path_.clear();
        error = "cannot write the plug-in's private copy of the settings in the temporary folder: " +
                std::string(std::strerror(failure));
        return false;
    }
    return true;
}

}  // namespace spyr_generation
