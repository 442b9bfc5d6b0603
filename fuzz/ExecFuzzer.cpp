// The whole call: arbitrary bytes written to a settings file, then
// PluginExecHQ2 on it. The file must come back unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "generation/PluginCall.h"
#include "spyr.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

namespace {

// The process id keeps fuzzers running side by side from overwriting each other's file. An empty
// TMPDIR counts as unset and falls back to /tmp.
std::string SettingsPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/spyr-fuzz-exec-" + std::to_string(::getpid()) +
           ".ini";
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}

bool SameContents(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    // One byte more than expected, so that a file that has grown is noticed: with size 5, a 6-byte
    // file gives got 6 and the comparison fails. It also keeps the buffer non-empty for size 0.
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size + 1]);
    std::size_t got = 0;
    // A read may return less than asked, so the loop goes on until end of file, an error, or a
    // full buffer, where the request for 0 bytes returns 0.
    for (ssize_t n; (n = ::read(fd, buf.get() + got, size + 1 - got)) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    return got == size && (size == 0 || std::memcmp(buf.get(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The path and the record are made once and reused, so the record still holds the last call's
    // output when the next one starts.
    static const std::string path = SettingsPath();
    static std::unique_ptr<SpyrPassRecord> record(new SpyrPassRecord);

    WriteFile(path, data, size);
    // A readable regular file always generates.
    if (spyr_generation::CallPlugin(&PluginExecHQ2, path, *record) != spyr_generation::CallOutcome::Generated)
        std::abort();
    if (record->ProfileCount < 5 || record->ProfileCount > 257) std::abort();
    if (!SameContents(path, data, size)) std::abort();
    ::unlink(path.c_str());
    return 0;
}
