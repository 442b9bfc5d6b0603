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

bool SettingsSnapshot::Create(std::string_view contents, std::string& error, std::string& note) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = "/tmp";
    if (tmpdir != nullptr && *tmpdir != 0) {
        if (spyr::IsValidUtf8(tmpdir))
            dir = tmpdir;
        else
            note = "TMPDIR is not UTF-8, which the plug-in cannot be given; the settings copy goes to /tmp";
    }
    // Named before the file exists, so that nothing made escapes removal.
    path_ = dir + "/spyr-settings-XXXXXX";
    const int fd = ::mkstemp(&path_[0]);
    if (fd < 0) {
        const int failure = errno;
        path_.clear();
        error = "cannot create a temporary settings file in " + dir + ": " + std::strerror(failure);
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
        error = "cannot write the temporary settings file " + path_ + ": " + std::strerror(failure);
        path_.clear();
        return false;
    }
    return true;
}

}  // namespace spyr_generation
