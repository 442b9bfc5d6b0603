// A private temporary directory for settings files, removed with its
// contents at the end of the test.
#ifndef SPYR_TESTS_TEMPDIR_H
#define SPYR_TESTS_TEMPDIR_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <cstring>

#ifdef _WIN32
#include <process.h>

#include <filesystem>
#include <system_error>
#else
#include <ftw.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace spyr_test {

// These helpers give tests files with exact contents and a directory that cleans up after itself.
// Reading and writing are binary, so line ends and zero bytes pass unchanged; a file that cannot
// be opened reads as an empty string, while writing to one throws. The directory is made in the
// constructor, its path stays fixed for the object's life, and the destructor removes everything
// below it.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

#ifndef _WIN32
// A Unix socket bound at `path` (a file that is neither regular nor a
// directory); its descriptor, or -1.
inline int BindUnixSocket(const std::string& path) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that is copied with it.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(sock);
        return -1;
    }
    // The caller now owns the descriptor. Closing it does not remove the socket's file.
    return sock;
}

#endif

class TempDir {
public:
#ifdef _WIN32
    // Under the user's temporary folder (GetTempPathW), '/' between names.
    TempDir() {
        static int made = 0;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
            const std::filesystem::path p =
                base / ("spyr-test-" + std::to_string(::_getpid()) + "-" + std::to_string(++made));
            // An existing directory gives false, and the loop goes on to the next number.
            if (std::filesystem::create_directory(p)) path_ = p.generic_u8string();
        }
        if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
    }
#else
    TempDir() {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/spyr-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Contents are visited before their directory, because remove fails on one that is not empty,
    // and symbolic links are removed without being followed.
    ~TempDir() {
        ::nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
#endif
    // A copy would remove the same directory a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = File(name);
        WriteBytes(p, bytes);
        return p;
    }

private:
    std::string path_;
};

}  // namespace spyr_test

#endif
