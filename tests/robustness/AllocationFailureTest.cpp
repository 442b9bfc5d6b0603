// Exhausted memory during a call: every allocation the call makes is made to
// fail in turn. The call must return to the host, release what it had, leave
// the record as the host passed it, and the next call must be normal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"

#include "CountingAllocator.h"

namespace spyr_test {
namespace {

// One PluginExecHQ2 with allocation `failAt` of the call failing (0: none);
// the path is prepared first so only the plug-in's allocations count.
long CallCounting(const std::string& path, Record& record, long failAt) {
    const HostPath host(path);
    const PluginExecHQ2Fn exec = LoadPlugin().exec;
    g_allocations = 0;
    g_failAt = failAt;
    exec(host.ref(), record.get());
    g_failAt = 0;
    return g_allocations;
}

// The file's bytes as UTF-16 with its mark: ASCII widened unit for unit.
std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// An ordinary path and settings file live in the call's frame; a path of
// some hundreds of characters and a file of some kilobytes are what make a
// call allocate, and a UTF-16 file is decoded into one more buffer.
TEST(ExhaustedMemory, EveryAllocationOfACallMayFail) {
    if (!SPYR_COUNTING_ALLOCATOR) GTEST_SKIP() << "AddressSanitizer keeps its own malloc";
    const std::string ascii = "; typical\n" + std::string(6000, ';') +
                              "\n[Setup]\nTotalCoils=35\nWidthTop=30\n"
                              "CoilAR=4\nShapeNum=3\n";
    const struct {
        const char* what;
        std::string text;
        long allocations;
    } cases[] = {
        {"UTF-8: the path copy and the file's bytes", ascii, 2},
        {"UTF-16: the path copy, the file's bytes and their UTF-8", Utf16Le(ascii), 3},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string sub = std::string(200, 'd');
        ASSERT_EQ(::mkdir(dir.File(sub).c_str(), 0755), 0);
        const std::string path = dir.Write(sub + "/" + std::string(100, 's') + ".ini", c.text);
        Record normal, record;
        LoadPlugin();
        Exec(path, normal);  // warm up: anything allocated once per process
        ASSERT_EQ(normal->ProfileCount, 17) << c.what << ": the file was read";

        const long liveBefore = g_live;
        const long perCall = CallCounting(path, record, 0);
        EXPECT_EQ(g_live, liveBefore) << c.what << ": a normal call releases all it allocates";
        std::printf("  one call allocates %ld times (%s)\n", perCall, c.what);
        ASSERT_EQ(perCall, c.allocations) << c.what;

        for (long n = 1; n <= perCall; ++n) {
            Record failed;
            const long live = g_live;
            CallCounting(path, failed, n);  // must return, not throw or abort
            EXPECT_EQ(g_live, live) << c.what << ": allocation " << n << " failed: something leaked";
            EXPECT_TRUE(failed.Untouched()) << c.what << ": allocation " << n << " failed: the record was written";

            Record next;
            Exec(path, next);
            EXPECT_TRUE(next.SameCoil(normal)) << c.what << ": the call after failed allocation " << n;
        }
        EXPECT_EQ(ReadBytes(path), c.text);
    }
}

}  // namespace
}  // namespace spyr_test
