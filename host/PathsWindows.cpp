// What is at each output's name on Windows. Windows has no owners or mode
// bits to keep (a file's rights are its folder's, given to a new file), and
// a link there is a reparse point the system follows itself: the name is
// written as given. Which file it is comes from its volume's serial number
// and its file index, as POSIX's device and inode.
#include <windows.h>

#include "host/Paths.h"
#include "platform/HostFiles.h"

namespace spyr_host {
namespace {

std::wstring Wide(const std::string& utf8) {
    const std::basic_string<spyr::platform::PathUnit> system = spyr::host_files::SystemPath(utf8);
    return std::wstring(system.begin(), system.end());
}

// The file at `path`, links followed, looked at without opening its data;
// false when there is nothing there that can be looked at.
bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& type) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return false;
    HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    type = ::GetFileType(h);
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    if (!known) info = BY_HANDLE_FILE_INFORMATION();
    ::CloseHandle(h);
    return known || type != FILE_TYPE_DISK;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = spyr::host_files::LastSeparator(path);
    if (slash == std::string::npos) return ".";
    // A drive's root keeps its separator; "C:coil.obj" is in C:'s current folder.
    if (path[slash] == ':') return path.substr(0, 2);
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

bool ResolveTarget(const std::string& name, bool standardOutput, Target& target, std::string& error) {
    (void)error;
    target = Target();
    target.name = target.path = name;
    if (standardOutput) {
        target.kind = TargetKind::StandardOutput;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = FILE_TYPE_UNKNOWN;
    if (!Identify(name, info, type)) {
        // Nothing there, or nothing that can be looked at: writing says why.
        target.kind = TargetKind::New;
        const std::size_t slash = spyr::host_files::LastSeparator(name);
        target.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
        BY_HANDLE_FILE_INFORMATION folder;
        DWORD folderType = FILE_TYPE_UNKNOWN;
        if (Identify(FolderOf(name), folder, folderType)) {
            target.dev = folder.dwVolumeSerialNumber;
            target.ino = (static_cast<std::uint64_t>(folder.nFileIndexHigh) << 32) | folder.nFileIndexLow;
        }
        return true;
    }
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        // NUL, CON, a named pipe: written through.
        target.kind = TargetKind::Stream;
        return true;
    }
    target.dev = info.dwVolumeSerialNumber;
    target.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    target.links = info.nNumberOfLinks;
    target.mode = info.dwFileAttributes;
    target.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TargetKind::Other : TargetKind::File;
    return true;
}

bool SameTarget(const Target& a, const Target& b) {
    if (a.kind == TargetKind::StandardOutput || b.kind == TargetKind::StandardOutput) return a.kind == b.kind;
    if (a.kind == TargetKind::Stream || b.kind == TargetKind::Stream) return a.path == b.path;
    if ((a.kind == TargetKind::New) != (b.kind == TargetKind::New)) return false;
    const bool unknownFolder = (a.dev == 0 && a.ino == 0) || (b.dev == 0 && b.ino == 0);
    if (a.kind == TargetKind::New && unknownFolder) return a.path == b.path;
    // Windows' names are the same whatever their letters' case.
    return a.dev == b.dev && a.ino == b.ino &&
           ::CompareStringOrdinal(Wide(a.leaf).c_str(), -1, Wide(b.leaf).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsFileAt(const Target& target, const std::string& path) {
    if (target.kind != TargetKind::File && target.kind != TargetKind::Other) return false;
    if (path.empty()) return false;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = FILE_TYPE_UNKNOWN;
    return Identify(path, info, type) && type == FILE_TYPE_DISK && info.dwVolumeSerialNumber == target.dev &&
           ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == target.ino;
}

// The system follows reparse points itself and says when they go round.
bool EndsInLinkLoop(const std::string&) { return false; }

}  // namespace spyr_host
