// A judge the test cannot run without (PrusaSlicer, admesh ...). Missing,
// under CI, where scripts/deps.sh test installs it, the test fails;
// elsewhere it says so and skips.
#ifndef SPYR_TESTS_REQUIRETOOL_H
#define SPYR_TESTS_REQUIRETOOL_H

#include <gtest/gtest.h>

#include <cstdlib>

// `found` is the tool's path, "" when it is not installed; `name` a string
// literal. A macro, as FAIL and GTEST_SKIP must return from the test.
#define SPYR_REQUIRE_TOOL(found, name)                                                                           \
    if ((found).empty()) {                                                                                       \
        const char* ci = std::getenv("CI");                                                                      \
        if (ci != nullptr && *ci != '\0') FAIL() << name " is not installed (scripts/deps.sh test installs it)"; \
        GTEST_SKIP() << name " is not installed; on Debian: scripts/deps.sh test";                               \
    }

#endif
