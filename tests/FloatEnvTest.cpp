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

TEST(FloatingPointContract, HostStateIsRestoredAndResultsAreTheDefaultOnes) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "unmasking exceptions needs glibc's feenableexcept";
#else
    TempDir dir;
    const struct {
        const char* what;
        std::string settings;
    } cases[] = {
        {"defaults", ""},
        {"polygon, arranged, clamped", "[Setup]\nShapeNum=3\nShapeArranged=1\nTotalCoils=7\nWidthTop=300\n"},
        {"no turns arranged", "[Setup]\nShapeArranged=1\nTotalCoils=0\nCoilAR=6\n"},
        {"single body row", "[Setup]\nCoilAR=3\nTotalCoils=33\n"},
        {"decimal number", "[Setup]\nTotalCoils=1e-30\n"},
    };
    for (const auto& c : cases) {
        const std::string path = c.settings.empty() ? "" : dir.Write("fp.ini", c.settings);
        Record reference;
        Exec(path, reference);

        std::feclearexcept(FE_ALL_EXCEPT);
        std::fesetround(FE_UPWARD);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        std::feraiseexcept(FE_INEXACT);  // a flag the caller had pending
        const FpControl before = ReadFpControl();
        Record hostile;
        Exec(path, hostile);
        const FpControl after = ReadFpControl();
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        const int enabled = fegetexcept();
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
