// Exhausted memory in the C interface: every allocation of a generation and
// of an export is made to fail in turn. Each call must come back with
// "out-of-memory" (or, where the plug-in's own allocation failed, with the
// plug-in's failure, or with the normal coil where the C library managed
// without), never as an unknown format or an empty file, release all it
// took, and leave the coils the host holds as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

#include "CountingAllocator.h"

namespace spyr_test {
namespace {

spyr_coil* Generate(const std::string& path, spyr_error** error) {
    return spyr_coil_generate(LoadPlugin().exec, path.c_str(), 10, error);
}

TEST(ExhaustedMemory, EveryAllocationOfAGenerationAndAnExportMayFail) {
    if (!SPYR_COUNTING_ALLOCATOR) GTEST_SKIP() << "AddressSanitizer keeps its own malloc";
    TempDir dir;
    const std::string path = dir.Write("s.ini", "[Setup]\nCoilAR=5\nShapeNum=2\n");
    spyr_error* error = nullptr;
    spyr_coil* held = Generate(path, &error);  // warm up, and a coil the host keeps
    ASSERT_NE(held, nullptr);
    const std::string heldFacts = spyr_coil_facts(held);

    std::string facts;
    facts.reserve(heldFacts.size() * 2);
    const long liveBefore = g_live;
    g_allocations = 0;
    spyr_coil* normal = Generate(path, &error);
    const long perCall = g_allocations;
    ASSERT_NE(normal, nullptr);
    facts = spyr_coil_facts(normal);
    spyr_coil_free(normal);
    EXPECT_EQ(g_live, liveBefore) << "a generation freed is all released";
    std::printf("  one generation allocates %ld times\n", perCall);

    int outOfMemory = 0, pluginFailed = 0, absorbed = 0;
    for (long n = 1; n <= perCall; ++n) {
        g_allocations = 0;
        g_failAt = n;
        spyr_coil* coil = Generate(path, &error);
        g_failAt = 0;
        if (coil != nullptr) {
            // The C library took the failure in its stride (stdio writes
            // unbuffered when it gets no buffer): the coil is the normal one.
            ++absorbed;
            EXPECT_EQ(std::string(spyr_coil_facts(coil)), facts) << "allocation " << n;
            EXPECT_EQ(error, nullptr) << "allocation " << n;
            spyr_coil_free(coil);
            ASSERT_EQ(g_live, liveBefore) << "allocation " << n << " failed: something leaked";
            continue;
        }
        const spyr_code code = spyr_error_code(error);
        ASSERT_TRUE(code == SPYR_ERROR_OUT_OF_MEMORY || code == SPYR_ERROR_PLUGIN_FAILED)
            << "allocation " << n << ": " << spyr_error_name(error) << ": " << spyr_error_message(error);
        outOfMemory += code == SPYR_ERROR_OUT_OF_MEMORY;
        pluginFailed += code == SPYR_ERROR_PLUGIN_FAILED;
        spyr_error_free(error);
        error = nullptr;
        ASSERT_EQ(g_live, liveBefore) << "allocation " << n << " failed: something leaked";
    }
    std::printf("  %d out of memory, %d inside the plug-in, %d taken by the C library\n", outOfMemory, pluginFailed,
                absorbed);
    EXPECT_GT(outOfMemory, 0);

    // Exports: each format's allocations fail in turn; the coil stays whole.
    spyr_coil* coil = Generate(path, &error);
    ASSERT_NE(coil, nullptr);
    for (const char* format : {"stl", "obj", "ply", "svg"}) {
        const long live = g_live;
        for (long n = 1;; ++n) {
            size_t size = 7;
            g_allocations = 0;
            g_failAt = n;
            const char* bytes = spyr_coil_export(coil, format, &size, &error);
            g_failAt = 0;
            if (bytes != nullptr) break;  // n is beyond the export's allocations
            ASSERT_EQ(spyr_error_code(error), SPYR_ERROR_OUT_OF_MEMORY) << format << " allocation " << n;
            EXPECT_EQ(size, 0u);
            spyr_error_free(error);
            error = nullptr;
            ASSERT_EQ(g_live, live) << format << " allocation " << n << ": something leaked";
        }
    }
    EXPECT_EQ(std::string(spyr_coil_facts(coil)), facts);
    spyr_coil_free(coil);
    EXPECT_EQ(std::string(spyr_coil_facts(held)), heldFacts);
    spyr_coil_free(held);
}

}  // namespace
}  // namespace spyr_test
