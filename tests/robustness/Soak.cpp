// A long run in one process: valid, clamping, unreadable and missing settings
// files in turn. Open descriptors and resident memory must not grow, the
// files must not change, the missing one must stay missing.
//   spyr_soak CALLS [--no-rss]   (--no-rss under Valgrind, whose own memory
//                                 use would be measured instead)
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "PluginLibrary.h"
#include "TempDir.h"

using namespace spyr_test;

namespace {

// The count takes in "." and ".." and the descriptor that opendir itself holds. That surplus is
// the same at each call, so only the difference between two counts means anything.
long OpenDescriptors() {
    long n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// The second field of statm is the resident set in pages, scaled here by the page size: with
// 4096-byte pages, 300 pages give 1200 KiB.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Returns 1 so that a check can report and leave Soak in one statement; main hands the value on as
// the exit status.
int Fail(const char* what, long call) {
    std::fprintf(stderr, "soak: %s (call %ld)\n", what, call);
    return 1;
}

int Soak(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 100000;
    const bool checkRss = !(argc > 2 && std::string(argv[2]) == "--no-rss");
    TempDir dir;
    const std::string valid = "[Setup]\nTotalCoils=55\nShapeNum=4\nCoilAR=1\n";
    const std::string clamping = "[Setup]\nWidthTop=300\nDemtTop=900\nZPosTop=-40\nCoilAR=99\nShapeNum=70\n";
    const std::string validPath = dir.Write("valid.ini", valid);
    const std::string clampingPath = dir.Write("clamping.ini", clamping);
    const std::string unreadablePath = dir.File("fifo.ini");
    const std::string missingPath = dir.File("missing.ini");
    if (::mkfifo(unreadablePath.c_str(), 0644) != 0) return Fail("mkfifo", 0);

    // One record serves all the calls, and from call 4 on each valid call follows a missing-file
    // one, so settings carried over between calls would show against the reference.
    Record reference, record;
    Exec(validPath, reference);
    long fdBase = 0, rssBase = 0;
    for (long i = 0; i < calls; ++i) {
        switch (i % 4) {
            case 0:
                Exec(validPath, record);
                if (!record.SameCoil(reference)) return Fail("a valid file gave another coil", i);
                break;
            case 1: Exec(clampingPath, record); break;
            case 2:
                // The record still holds the clamping call's coil; the fill gives it a known
                // pattern, against which a write by the next call shows.
                record.Fill(0x3C);
                // Nothing writes to this fifo, so a plain blocking open for reading would hang the
                // soak here.
                Exec(unreadablePath, record);
                if (!record.Untouched()) return Fail("an unreadable file generated", i);
                break;
            default:
                Exec(missingPath, record);
                if (record->ProfileCount != 33) return Fail("a missing file did not give the defaults", i);
        }
        // With the default 100000 calls the baseline is taken after call 10000; below 10 calls,
        // after the first.
        if (i == calls / 10) {  // after warm-up
            fdBase = OpenDescriptors();
            rssBase = ResidentKiB();
        }
    }
    const long fdEnd = OpenDescriptors(), rssEnd = ResidentKiB();
    std::printf("soak: %ld calls; open descriptors %ld -> %ld; resident %ld KiB -> %ld KiB\n", calls, fdBase, fdEnd,
                rssBase, rssEnd);
    if (fdEnd != fdBase) return Fail("open descriptors grew", calls);
    // The 512 KiB allowance covers the whole run: over the default's last 89999 calls, 6 bytes
    // lost per call come to about 527 KiB.
    if (checkRss && rssEnd - rssBase > 512) return Fail("resident memory grew", calls);
    if (ReadBytes(validPath) != valid || ReadBytes(clampingPath) != clamping)
        return Fail("a settings file changed", calls);
    if (::access(missingPath.c_str(), F_OK) == 0) return Fail("the missing file appeared", calls);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A failed allocation or file in the soak is a failure, reported as one.
    try {
        return Soak(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 1;
    }
}
