// A host may call with another rounding mode and with exceptions unmasked:
// the plug-in computes in the default state, never traps, and gives the
// caller's state back bit for bit.
#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "FpControl.h"
#include "PluginLibrary.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

// SSE's flush-to-zero and denormals-are-zero, where there is SSE.
void SetFlushToZero(bool on) {
#if defined(__i386__) || defined(__x86_64__)
    unsigned mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr = on ? mxcsr | 0x8040u : mxcsr & ~0x8040u;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#else
    (void)on;
#endif
}

TEST(FloatingPointContract, HostStateIsRestoredAndResultsAreTheDefaultOnes) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "unmasking exceptions needs glibc's feenableexcept";
#else
    TempDir dir;
    const struct {
        const char* what;
        std::string settings;
        bool turns;  // some row stands off the plane y = 0
    } cases[] = {
        {"defaults", "", true},
        {"polygon, arranged, clamped", "[Setup]\nShapeNum=3\nShapeArranged=1\nTotalCoils=7\nWidthTop=300\n", true},
        {"no turns arranged", "[Setup]\nShapeArranged=1\nTotalCoils=0\nCoilAR=6\n", false},
        {"single body row", "[Setup]\nCoilAR=3\nTotalCoils=33\n", true},
        {"decimal number", "[Setup]\nTotalCoils=1e-30\n", true},
        // 1e-39 turns a row is a subnormal float: not zero, so the rows turn,
        // unless the default state reads subnormal operands as zero.
        {"subnormal turns, arranged", "[Setup]\nShapeArranged=1\nTotalCoils=1e-38\n", true},
    };
    for (const auto& c : cases) {
        const std::string path = c.settings.empty() ? "" : dir.Write("fp.ini", c.settings);
        Record reference;
        Exec(path, reference);
        bool turns = false;
        for (int u = 0; u < reference->ProfileCount; ++u) {
            for (int v = 0; v < reference->RowCount; ++v) turns = turns || reference->Grid[u][v].y != 0;
        }
        EXPECT_EQ(turns, c.turns) << c.what;

        std::feclearexcept(FE_ALL_EXCEPT);
        std::fesetround(FE_UPWARD);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        std::feraiseexcept(FE_INEXACT);  // a flag the caller had pending
        SetFlushToZero(true);            // and subnormals flushed, both ways
        const FpControl before = ReadFpControl();
        Record hostile;
        Exec(path, hostile);
        const FpControl after = ReadFpControl();
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        const int enabled = fegetexcept();
        SetFlushToZero(false);
        fedisableexcept(FE_ALL_EXCEPT);
        std::fesetround(FE_TONEAREST);
        std::feclearexcept(FE_ALL_EXCEPT);

        EXPECT_TRUE(hostile.SameCoil(reference)) << c.what;
        EXPECT_TRUE(before == after) << c.what << std::hex << ": x87 " << before.x87 << " -> " << after.x87
                                     << ", mxcsr " << before.mxcsr << " -> " << after.mxcsr;
        EXPECT_EQ(after.round, FE_UPWARD) << c.what;
        EXPECT_EQ(enabled, FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) << c.what;
        EXPECT_EQ(flags, FE_INEXACT) << c.what << ": the caller's flags come back as they were";
    }
#endif
}

}  // namespace
}  // namespace spyr_test
