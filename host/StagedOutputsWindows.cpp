// Windows: each output written in full to a new file beside its target,
// flushed to the disk, then moved over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), the earlier file
// kept under a second name (a hard link, or moved aside where the volume
// has none) until every target is new. A read-only target is not replaced.
// There are no owners or mode bits to carry over: the new file takes its
// folder's rights, as a file the user makes there would.
#include <windows.h>

#include "host/Interrupts.h"
#include "host/StagedOutputs.h"
#include "host/WriteAll.h"
#include "platform/HostFiles.h"

namespace spyr_host {
namespace {

namespace host_files = spyr::host_files;

// Every name is made in UTF-16 when its output is staged: the commit then
// allocates nothing, so running out of memory cannot stop it half-way.
using Name = std::basic_string<spyr::platform::PathUnit>;
static_assert(sizeof(wchar_t) == sizeof(spyr::platform::PathUnit), "UTF-16 units");

const wchar_t* W(const Name& name) { return reinterpret_cast<const wchar_t*>(name.c_str()); }

constexpr std::size_t kRandomUnits = 6;

// "." + the target's name + `tail` + six characters, beside it; the name
// cut at a character boundary so that the whole stays within a file name's
// 255 units (UTF-8 takes at least as many bytes as UTF-16 takes units).
// The six are placeholders until Scramble makes them random.
Name NameBeside(const std::string& target, const char* tail) {
    const std::size_t slash = host_files::LastSeparator(target);
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::size_t room = 255 - 1 - std::string(tail).size() - kRandomUnits;
    if (base.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return host_files::SystemPath(dir + "." + base + tail + std::string(kRandomUnits, 'x'));
}

// New random characters in place of the name's last six.
void Scramble(Name& name, unsigned long long& seed) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    if (name.size() < kRandomUnits) return;  // not UTF-8: names no file
    for (std::size_t i = name.size() - kRandomUnits; i < name.size(); ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        name[i] = static_cast<spyr::platform::PathUnit>(kLetters[(seed >> 33) % (sizeof kLetters - 1)]);
    }
}

unsigned long long Seed(const void* where) {
    return ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
           reinterpret_cast<unsigned long long>(where);
}

// Writes all of `bytes` to `h`, and to the disk when `flush`; closes it.
bool WriteAndClose(HANDLE h, const std::string& bytes, bool flush, DWORD& error) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const DWORD piece = left < (DWORD(1) << 30) ? static_cast<DWORD>(left) : (DWORD(1) << 30);
        DWORD wrote = 0;
        ok = ::WriteFile(h, p, piece, &wrote, nullptr) != 0 && wrote > 0;
        p += wrote;
        left -= wrote;
    }
    if (ok && flush) ok = ::FlushFileBuffers(h) != 0;
    error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!::CloseHandle(h) && ok) {
        ok = false;
        error = ::GetLastError();
    }
    return ok;
}

std::string Words(DWORD error) {
    ::SetLastError(error);
    return host_files::LastFailure();
}

// Keeps the target's current file under the backup name while the commit
// runs: a second link where the volume has links, so the target never goes
// missing; moved aside otherwise.
bool KeepEarlier(const Name& target, Name& backup, bool& existed, bool& kept, bool& linked) {
    const DWORD attributes = ::GetFileAttributesW(W(target));
    existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (!existed) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::SetLastError(ERROR_DIRECTORY);
        return false;
    }
    unsigned long long seed = Seed(&backup);
    for (int attempt = 0; attempt < 8; ++attempt) {
        Scramble(backup, seed);
        if (::CreateHardLinkW(W(backup), W(target), nullptr)) {
            kept = linked = true;
            return true;
        }
        if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) continue;
        kept = ::MoveFileExW(W(target), W(backup), MOVEFILE_WRITE_THROUGH) != 0;
        return kept;
    }
    return false;
}

bool Rename(const Name& from, const Name& to) {
    return ::MoveFileExW(W(from), W(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    for (const Staged& s : staged_) {
        if (!s.temp.empty()) ::DeleteFileW(W(s.temp));
    }
}

bool StagedOutputs::Stage(const Target& target, const std::string& bytes, std::string& error) {
    if (target.kind == TargetKind::StandardOutput) {
        if (WriteAll(1, bytes.data(), bytes.size())) return true;
        error = "cannot write standard output: " + host_files::LastFailure();
        return false;
    }
    DWORD failure = ERROR_SUCCESS;
    if (target.kind == TargetKind::Stream) {
        // A device or a pipe, written straight through.
        const Name name = host_files::SystemPath(target.path);
        const HANDLE h = ::CreateFileW(W(name), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE && WriteAndClose(h, bytes, false, failure)) return true;
        error = "cannot write " + target.name + ": " + Words(h == INVALID_HANDLE_VALUE ? ::GetLastError() : failure);
        return false;
    }
    const std::string& path = target.path;
    // A read-only file is not replaced, as it would not be written.
    if (target.kind == TargetKind::File && (target.mode & FILE_ATTRIBUTE_READONLY) != 0) {
        error = "cannot write " + target.name + ": " + Words(ERROR_ACCESS_DENIED) + " (the file is read-only)";
        return false;
    }
    // Listed before the file exists, so that nothing made escapes removal.
    unsigned long long seed = Seed(this);
    staged_.push_back({Name(), target.name, host_files::SystemPath(path), NameBeside(path, ".old.")});
    Staged& s = staged_.back();
    s.temp = NameBeside(path, ".");
    HANDLE h = INVALID_HANDLE_VALUE;
    failure = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE && failure == ERROR_FILE_EXISTS; ++attempt) {
        Scramble(s.temp, seed);
        h = ::CreateFileW(W(s.temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (h == INVALID_HANDLE_VALUE) failure = ::GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) {
        staged_.pop_back();
        error = "cannot write " + target.name + ": " + Words(failure);
        if (target.kind == TargetKind::File) {
            // The file could be written, its folder cannot take the new one.
            error = "cannot write " + target.name + ": its folder " + FolderOf(path) + " cannot take a new file (" +
                    Words(failure) + "), and spyr replaces a file by a whole new one beside it";
        }
        return false;
    }
    if (!WriteAndClose(h, bytes, true, failure)) {
        error = "cannot write " + target.name + ": " + Words(failure);
        return false;
    }
    // Hidden while it is staged, a plain file once it is the target.
    ::SetFileAttributesW(W(s.temp), FILE_ATTRIBUTE_NORMAL);
    return true;
}

bool StagedOutputs::CommitOne(Staged& s) {
    if (!KeepEarlier(s.target, s.backup, s.existed, s.kept, s.linked)) return false;
    if (!Rename(s.temp, s.target)) return false;
    s.temp.clear();
    s.linked = false;  // the backup is now the earlier file's only name
    return true;
}

void StagedOutputs::Undo(std::size_t committed) {
    while (committed > 0) {
        Staged& s = staged_[--committed];
        if (!s.existed) {
            ::DeleteFileW(W(s.target));
        } else if (s.kept && Rename(s.backup, s.target)) {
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
        const DWORD failure = ::GetLastError();
        if (s.kept) {
            // Not replaced: the earlier file is still, or again, the target.
            if (s.linked ? ::DeleteFileW(W(s.backup)) != 0 : Rename(s.backup, s.target)) s.kept = false;
        }
        Undo(i);
        error = "cannot write " + s.name + ": " + Words(failure);
        return false;
    }
    for (Staged& s : staged_) {
        if (s.kept) ::DeleteFileW(W(s.backup));
    }
    staged_.clear();
    return true;
}

}  // namespace spyr_host
