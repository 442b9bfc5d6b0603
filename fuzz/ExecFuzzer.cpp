// The whole call: arbitrary bytes written to a settings file, then
// PluginExecHQ2 on it. The file must come back unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spyr.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

namespace {

std::string SettingsPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/spyr-fuzz-exec-" + std::to_string(::getpid()) +
           ".ini";
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool SameContents(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size + 1]);
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buf.get() + got, size + 1 - got)) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    return got == size && (size == 0 || std::memcmp(buf.get(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = SettingsPath();
    static const std::vector<SpyrChar16> wide = [] {
        std::vector<SpyrChar16> units(path.begin(), path.end());
        units.push_back(0);
        return units;
    }();
    static std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord);

    WriteAll(path, data, size);
    const SpyrChar16* p = wide.data();
    record->ProfileCount = -1;
    PluginExecHQ2(&p, record.get());
    // A readable regular file always generates.
    if (record->ProfileCount < 5 || record->ProfileCount > 257) std::abort();
    if (!SameContents(path, data, size)) std::abort();
    ::unlink(path.c_str());
    return 0;
}
