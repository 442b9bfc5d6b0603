// The host side's calls on POSIX systems (Linux, the Mac, the WebAssembly
// build's C library).
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/HostFiles.h"

namespace spyr {
namespace host_files {
// No check is made that the bytes are UTF-8: POSIX file names are plain bytes, so whatever comes
// in goes to the system unchanged.
std::basic_string<platform::PathUnit> SystemPath(std::string_view utf8) { return std::string(utf8); }

// "/tmp/coil.obj" gives 4, "coil.obj" gives npos.
std::size_t LastSeparator(std::string_view path) { return path.rfind('/'); }

bool IsDirectory(const char* path) {
    struct stat st;
    // The first test reads through `path`, so it must not be null. A failed stat counts as no
    // directory, whatever the reason.
    return *path != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TemporaryDirectory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp";
}

std::string DefaultTemporaryDirectory() { return "/tmp"; }

TemporaryFault CreateTemporaryFile(const std::string& dir, std::string_view prefix, std::string_view contents,
                                   std::string& path, std::string& reason) {
    // Named before the file exists, so that nothing made escapes removal.
    path = dir + "/" + std::string(prefix) + "XXXXXX";
    // mkstemp replaces the six X's inside `path` itself, so from here on it holds the real name,
    // which the unlink below relies on.
    const int fd = ::mkstemp(&path[0]);
    if (fd < 0) {
        reason = std::strerror(errno);
        path.clear();
        return TemporaryFault::Create;
    }
    // stdio retries short writes and interruptions; fclose reports a failed
    // flush.
    std::FILE* out = ::fdopen(fd, "wb");
    // Keeps the errno of the first step that failed, because the close, fclose and unlink that
    // follow may each overwrite errno.
    int failure = 0;
    if (out == nullptr) {
        failure = errno;
        ::close(fd);
    } else {
        if (std::fwrite(contents.data(), 1, contents.size(), out) != contents.size())
            failure = errno != 0 ? errno : EIO;
        // Once fdopen succeeds the stream owns the descriptor, so fclose runs after a failed write
        // too; its own error counts only when the write had none.
        if (std::fclose(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    }
    if (failure == 0) return TemporaryFault::None;
    ::unlink(path.c_str());
    // stdio's buffer: memory, not the file, ran out.
    if (failure == ENOMEM) {
        path.clear();
        throw std::bad_alloc();
    }
    reason = std::strerror(failure);
    return TemporaryFault::Write;
}

// Call it straight after the failure, before anything else can change errno.
std::string LastFailure() { return std::strerror(errno); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

std::string LibraryFileOf(const void* code) {
#if !defined(__EMSCRIPTEN__)
    // dladdr answers nonzero for success, unlike most calls here. The name belongs to the loader
    // and is copied into the returned string.
    Dl_info info;
    // dladdr takes the address as data, which code addresses are here.
    if (::dladdr(const_cast<void*>(code), &info) != 0 && info.dli_fname != nullptr) return info.dli_fname;
#else
    (void)code;
#endif
    return std::string();
}

std::string ProgramFile() {
    std::string self(4096, '\0');
    // readlink writes no NUL, so its count is the only length there is. Where /proc is absent, as
    // on the Mac, it gives -1 and the answer is empty.
    const ssize_t n = ::readlink("/proc/self/exe", &self[0], self.size() - 1);
    if (n <= 0) return std::string();
    self.resize(static_cast<std::size_t>(n));
    return self;
}

// access follows links, so a link whose target is gone counts as nothing there.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void* OpenLibrary(const std::string& path, std::string& error) {
#if !defined(__EMSCRIPTEN__)
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded later.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror clears it, so the one answer is kept and tested.
        const char* why = ::dlerror();
        error = why != nullptr ? why : "unknown error";
    }
    return library;
#else
    (void)path;
    error = "no dynamic loader";
    return nullptr;
#endif
}

void* LibrarySymbol(void* library, const char* name) {
#if !defined(__EMSCRIPTEN__)
    return ::dlsym(library, name);
#else
    (void)library;
    (void)name;
    return nullptr;
#endif
}

void CloseLibrary(void* library) {
#if !defined(__EMSCRIPTEN__)
    ::dlclose(library);
#else
    (void)library;
#endif
}

}  // namespace host_files
}  // namespace spyr
