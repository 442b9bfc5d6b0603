/*
 * Entry point of the plug-in tests, which first records argv[0].
 */
#include <gtest/gtest.h>

#include "PluginLibrary.h"

int main(int argc, char** argv) {
    spyr_test::g_programPath = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
