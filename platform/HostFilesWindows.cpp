// The host side's calls on Windows: UTF-8 paths turned to the system's
// UTF-16, temporary files in the user's temporary folder.
#include <windows.h>

#include <new>

#include "platform/HostFiles.h"

namespace spyr {
namespace host_files {
namespace {

// Converts in two calls, one to measure and one to fill. Malformed UTF-8 gives the empty string,
// just as empty input does, so callers take empty to mean that there is no usable path.
std::wstring Wide(std::string_view utf8) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text never reaches it.
    if (utf8.empty()) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    // With the length passed in, the text needs no NUL and none is counted: the six bytes of
    // "é.obj" measure as 5 units.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &out[0], n);
    return out;
}

// Empty for text that is not UTF-16 (a lone surrogate).
std::string Utf8(const wchar_t* text, std::size_t size) {
    if (size == 0) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(size), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(size), &out[0], n, nullptr, nullptr);
    return out;
}

// The system's words for an error, in UTF-8, without the line end.
std::string Reason(DWORD error) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text and store its address here,
    // hence the cast of &text below. The buffer is ours to release with LocalFree, which accepts
    // the null left by a failure.
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? Utf8(text, n) : std::string();
    ::LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer message.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    // An error the system has no words for still gives a reason: code 5 would read "error 5".
    return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace

std::basic_string<platform::PathUnit> SystemPath(std::string_view utf8) {
    const std::wstring wide = Wide(utf8);
    // Copied unit by unit, with no recoding: wchar_t is 16 bits wide on Windows but a different
    // type from PathUnit.
    return std::basic_string<platform::PathUnit>(wide.begin(), wide.end());
}

std::size_t LastSeparator(std::string_view path) {
    // A slash of either kind wins over the drive's colon: "C:\coil.obj" gives 2, and only
    // "C:coil.obj", with no slash at all, gives 1.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) return slash;
    return path.size() >= 2 && path[1] == ':' ? 1 : std::string_view::npos;
}

// As the plug-in's own reading looks, long paths included.
bool IsDirectory(const char* path) {
    const std::basic_string<platform::PathUnit> system = SystemPath(path);
    platform::NodeInfo info;
    platform::Failure failure;
    // `info` is read only after InspectPath has succeeded; the reason for a failure is dropped,
    // since it means no directory either way.
    return !system.empty() && platform::InspectPath(system.c_str(), info, failure) &&
           info.kind == platform::NodeKind::Directory;
}

std::string TemporaryDirectory() {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
    // On success the count leaves out the NUL; a count above MAX_PATH is the room that would have
    // been needed, with `dir` not usable. Both failures fall back to the current directory.
    if (n == 0 || n > MAX_PATH) return ".";
    // Without its trailing separator, as TMPDIR is written.
    const std::size_t size = n > 1 && (dir[n - 1] == L'\\' || dir[n - 1] == L'/') ? n - 1 : n;
    // "C:\Temp\" has 8 units and is passed on as 7, so the separator that CreateTemporaryFile adds
    // is not doubled.
    return Utf8(dir, size);
}

std::string DefaultTemporaryDirectory() { return TemporaryDirectory(); }

TemporaryFault CreateTemporaryFile(const std::string& dir, std::string_view prefix, std::string_view contents,
                                   std::string& path, std::string& reason) {
    // A name of six random-looking characters, tried until one is new:
    // CREATE_NEW refuses a name that is taken.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Uptime, process id and an address on the caller's side make it likely that concurrent calls
    // start from different names. Uniqueness doesn't rest on this but on CREATE_NEW.
    ULONGLONG seed = ::GetTickCount64() ^ (static_cast<ULONGLONG>(::GetCurrentProcessId()) << 32) ^
                     reinterpret_cast<ULONGLONG>(&path);
    HANDLE h = INVALID_HANDLE_VALUE;
    // Starts as the one error worth another try, so that the loop is entered; any other error,
    // such as a missing folder, ends it at once.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++attempt) {
        std::string name = dir + "\\" + std::string(prefix);
        for (int i = 0; i < 6; ++i) {
            // The seed runs on from one attempt to the next, so a taken name is followed by
            // different letters.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The upper bits are used because the low bits of such a generator repeat after short
            // cycles. Subtracting 1 leaves the array's NUL out of the choice.
            name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        path = name;
        const std::wstring wide = Wide(path);
        // Shared for reading, so that the plug-in can open it beside us; the
        // folder's own rights, the user's, are the file's.
        h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        // Read only on failure, and before any other call can replace it.
        if (h == INVALID_HANDLE_VALUE) error = ::GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) {
        reason = Reason(error);
        path.clear();
        return TemporaryFault::Create;
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    while (ok && left > 0) {
        // WriteFile counts in a DWORD, so large contents go in pieces of at most 2^30 bytes: 2.5
        // GiB takes three writes. Empty contents skip the loop and leave an empty file.
        const DWORD piece = left < (DWORD(1) << 30) ? static_cast<DWORD>(left) : (DWORD(1) << 30);
        DWORD wrote = 0;
        // A write that succeeds but moves nothing counts as a failure; otherwise `left` would
        // never shrink and the loop would not end.
        ok = ::WriteFile(h, data, piece, &wrote, nullptr) != 0 && wrote > 0;
        data += wrote;
        left -= wrote;
    }
    // Taken before CloseHandle, which may set an error of its own.
    error = ok ? ERROR_SUCCESS : ::GetLastError();
    // The handle is closed whether or not the writing worked, and the first error is the one kept.
    // The close must also come before DeleteFileW, since the file was opened without sharing for
    // deletion.
    if (!::CloseHandle(h) && ok) {
        ok = false;
        error = ::GetLastError();
    }
    if (ok) return TemporaryFault::None;
    ::DeleteFileW(Wide(path).c_str());
    // Running out of memory is thrown and not returned, and `path` is cleared because the file is
    // already deleted.
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
        path.clear();
        throw std::bad_alloc();
    }
    reason = Reason(error);
    return TemporaryFault::Write;
}

std::string LastFailure() { return Reason(::GetLastError()); }

void RemoveFile(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (!wide.empty()) ::DeleteFileW(wide.c_str());
}

std::string LibraryFileOf(const void* code) {
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the call read the pointer as an address inside a module, not as a name.
    // UNCHANGED_REFCOUNT takes no reference, so there is nothing to free afterwards.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<const wchar_t*>(code), &module))
        return std::string();
    // Long paths: grown until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, &name[0], static_cast<DWORD>(name.size()));
        if (n == 0) return std::string();
        // A name that was cut short returns the full buffer size, so only a smaller count proves
        // that it fits.
        if (n < name.size()) return Utf8(name.data(), n);
        // Doubling from 260 goes 520, 1040 and so on up to 33280, the first size past this limit;
        // a name that doesn't fit there gives the empty answer.
        if (name.size() >= 32768) return std::string();
        name.resize(name.size() * 2);
    }
}

std::string ProgramFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // A null module stands for the program itself; the buffer grows as in LibraryFileOf.
        const DWORD n = ::GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (n == 0) return std::string();
        if (n < name.size()) return Utf8(name.data(), n);
        if (name.size() >= 32768) return std::string();
        name.resize(name.size() * 2);
    }
}

bool Exists(const std::string& path) {
    const std::wstring wide = Wide(path);
    // Any attributes at all will do, so a folder counts as well as a file.
    return !wide.empty() && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void* OpenLibrary(const std::string& path, std::string& error) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        error = "the path is not UTF-8";
        return nullptr;
    }
    // The library's own folder first for the DLLs it needs, then the system's:
    // never the current directory.
    HMODULE library =
        ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr) {
        // Saved first, because the second load attempt replaces the thread's last error.
        const DWORD failure = ::GetLastError();
        // A relative path has no folder of its own to search.
        library = failure == ERROR_INVALID_PARAMETER ? ::LoadLibraryW(wide.c_str()) : nullptr;
        // The words come from whichever attempt was the last: the plain LoadLibraryW if it was
        // tried, otherwise the first call.
        if (library == nullptr) error = Reason(failure == ERROR_INVALID_PARAMETER ? ::GetLastError() : failure);
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

// Gives back the reference that OpenLibrary took; addresses from LibrarySymbol must not be used
// once the library is unloaded.
void CloseLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace host_files
}  // namespace spyr
