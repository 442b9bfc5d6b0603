/*
 * Turns an output name into the file that writing will reach, and tells whether two names mean one
 * file. ResolveTarget follows symbolic links one at a time and records a device and inode in the
 * Target. SameTarget and IsFileAt then compare those numbers rather than spellings, so they need a
 * Target it has filled.
 */
#include "host/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace spyr_host {
namespace {

// As the kernel counts them (SYMLOOP_MAX on Linux).
constexpr int kMostLinks = 40;

std::string LeafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "out/a.stl" gives "out", "/a.stl" gives "/", and "a.stl" gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool ResolveTarget(const std::string& name, bool standardOutput, Target& target, std::string& error) {
    target = Target();
    target.name = target.path = name;
    if (standardOutput) {
        target.kind = TargetKind::StandardOutput;
        return true;
    }
    // Links are followed to the file they name, which is written, even a
    // file that does not exist yet; the links stay as they are.
    struct stat st;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.path.c_str(), &st) != 0) {
            // Nothing there, or nothing that can be looked at: writing says why.
            target.kind = TargetKind::New;
            // After a dangling link, path is already the link's destination, so leaf and folder
            // describe the file that would be created. If the folder can't be examined, dev and
            // ino stay 0, which SameTarget reads as unknown.
            target.leaf = LeafOf(target.path);
            struct stat folder;
            if (::stat(FolderOf(target.path).c_str(), &folder) == 0) {
                target.dev = folder.st_dev;
                target.ino = folder.st_ino;
            }
            return true;
        }
        if (!S_ISLNK(st.st_mode)) break;
        // Forty links are followed; a forty-first is refused.
        if (hops == kMostLinks) {
            error = "cannot write " + name + ": too many levels of symbolic links";
            return false;
        }
        // readlink cuts a long result short without saying so. The spare byte exposes that: for a
        // 5-byte link the buffer holds 6, and a count of 6 means the link has grown. A reported
        // size of 0 falls back to PATH_MAX.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(target.path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) {
            error = "cannot write " + name + ": its symbolic link changed while it was read";
            return false;
        }
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: "out/a.stl" pointing to "b.stl"
        // becomes "out/b.stl".
        target.path = link[0] == '/' ? link : FolderOf(target.path) + "/" + link;
    }
    target.dev = st.st_dev;
    target.ino = st.st_ino;
    target.mode = st.st_mode;
    target.uid = st.st_uid;
    target.gid = st.st_gid;
    target.links = st.st_nlink;
    if (S_ISREG(st.st_mode))
        target.kind = TargetKind::File;
    else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
        target.kind = TargetKind::Stream;
    else
        target.kind = TargetKind::Other;
    return true;
}

bool SameTarget(const Target& a, const Target& b) {
    if (a.kind == TargetKind::StandardOutput || b.kind == TargetKind::StandardOutput) return a.kind == b.kind;
    // A new target carries its folder's numbers, which must not match an existing target that is
    // that folder itself.
    if ((a.kind == TargetKind::New) != (b.kind == TargetKind::New)) return false;
    const bool unknownFolder = (a.dev == 0 && a.ino == 0) || (b.dev == 0 && b.ino == 0);
    if (a.kind == TargetKind::New && unknownFolder) return a.path == b.path;
    // Existing files have an empty leaf, so the numbers decide; new files in one folder differ by
    // leaf.
    return a.dev == b.dev && a.ino == b.ino && a.leaf == b.leaf;
}

bool IsFileAt(const Target& target, const std::string& path) {
    if (target.kind == TargetKind::New || target.kind == TargetKind::StandardOutput || path.empty()) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == target.dev && st.st_ino == target.ino;
}

bool EndsInLinkLoop(const std::string& path) {
    struct stat st;
    // errno means something only after stat has failed, so the order of these tests matters.
    return !path.empty() && ::stat(path.c_str(), &st) != 0 && errno == ELOOP;
}

}  // namespace spyr_host
