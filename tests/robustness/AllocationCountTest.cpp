// Allocation counts are exact, so they are tested, not benchmarked: the
// generator allocates nothing, and a generation from a typical settings file
// makes the same small number of allocations every time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "PluginLibrary.h"
#include "TempDir.h"
#include "geometry/Execute.h"
#include "settings/ShapeSettings.h"

namespace spyr_test {
namespace {

TEST(AllocationCount, ExecuteAllocatesNothing) {
    if (!SPYR_COUNTING_ALLOCATOR) GTEST_SKIP() << "AddressSanitizer keeps its own malloc";
    const auto record = std::make_unique<SpyrPassRecord>();
    for (int coilAR = 0; coilAR <= 6; ++coilAR) {
        for (int shapeNum : {0, 1, 6}) {
            for (bool flag : {false, true}) {
                spyr::SetDefaultSettings(spyr::ShapeSettings);
                spyr::ShapeSettings.CoilAR = coilAR;
                spyr::ShapeSettings.ShapeNum = shapeNum;
                spyr::ShapeSettings.ShapeCrystallized = flag;
                spyr::ShapeSettings.isCylinder = flag;
                g_allocations = 0;
                spyr::Execute(*record);
                EXPECT_EQ(g_allocations, 0) << coilAR << " " << shapeNum << " " << flag;
            }
        }
    }
}

TEST(AllocationCount, TypicalCallMakesAFixedSmallNumber) {
    if (!SPYR_COUNTING_ALLOCATOR) GTEST_SKIP() << "AddressSanitizer keeps its own malloc";
    TempDir dir;
    const std::string path = dir.Write("typical.ini", ReadBytes(SPYR_FIXTURES "/typical.ini"));
    const HostPath host(path);
    const PluginExecHQ2Fn exec = LoadPlugin().exec;
    Record record;
    exec(host.ref(), record.get());  // once-per-process set-up out of the way

    std::vector<long> counts;
    counts.reserve(50);
    for (int i = 0; i < 50; ++i) {
        const long live = g_live;
        g_allocations = 0;
        exec(host.ref(), record.get());
        const long made = g_allocations;
        EXPECT_EQ(g_live, live) << "everything allocated is released";
        counts.push_back(made);
    }
    std::printf("  a typical call allocates %ld times\n", counts[0]);
    // At most the path copy and the file's bytes; the reader keeps views into
    // them. (An ordinary path and file need neither.)
    EXPECT_LE(counts[0], 2);
    for (long c : counts) EXPECT_EQ(c, counts[0]);
}

}  // namespace
}  // namespace spyr_test
