// The plug-in's grids to the bit, held against records reviewed once and
// kept in tests/golden: a reordered product or a changed constant shows here
// even where every tolerance of the other tests still holds. Each build
// keeps its own records, since the C library's sine and cosine differ in
// last bits between the 64-bit and the 32-bit glibc. After a reviewed
// change, `make golden` writes them anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "SnapshotSettings.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

// The first, the defaults, is also kept whole, so that a failure can name
// the first point that moved.
constexpr int kWholeRecord = 0;

// The builds whose records are kept, by the C library that gives their
// sines and cosines.
#if defined(__GLIBC__) && defined(__x86_64__)
const char* const kBuild = "x86_64";
#elif defined(__GLIBC__) && defined(__i386__)
const char* const kBuild = "i386";
#else
const char* const kBuild = nullptr;
#endif

// What a generation wrote: the header fields and the grid entries in range,
// u by u, as the record holds them.
std::string WrittenBytes(const Record& record) {
    const SpyrPassRecord& r = *record;
    std::string out(reinterpret_cast<const char*>(&r.SurfaceKind), 1);
    out.append(reinterpret_cast<const char*>(&r.ProfileCount), 4);
    out.append(reinterpret_cast<const char*>(&r.RowCount), 4);
    if (r.ProfileCount < 1 || r.ProfileCount > SPYR_GRID_MAX || r.RowCount < 1 || r.RowCount > SPYR_GRID_MAX) {
        return out;
    }
    for (int u = 0; u < r.ProfileCount; ++u) {
        out.append(reinterpret_cast<const char*>(r.Grid[u]), sizeof(SpyrDbl3D) * static_cast<std::size_t>(r.RowCount));
    }
    return out;
}

// FNV-1a, 64 bits: any changed bit changes it.
std::string Hash(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The first point whose bytes differ, in words.
std::string FirstDifference(const std::string& got, const std::string& want) {
    if (got.size() != want.size() || got.compare(0, 9, want, 0, 9) != 0) return "the header or the grid's size";
    for (std::size_t at = 9; at < got.size(); at += sizeof(SpyrDbl3D)) {
        if (got.compare(at, sizeof(SpyrDbl3D), want, at, sizeof(SpyrDbl3D)) == 0) continue;
        SpyrDbl3D g, w;
        std::memcpy(&g, got.data() + at, sizeof g);
        std::memcpy(&w, want.data() + at, sizeof w);
        std::int32_t nv;
        std::memcpy(&nv, got.data() + 5, 4);
        const std::size_t point = (at - 9) / sizeof(SpyrDbl3D);
        char text[200];
        std::snprintf(text, sizeof text, "Grid[%zu][%zu] is (%a, %a, %a), was (%a, %a, %a)",
                      point / static_cast<std::size_t>(nv), point % static_cast<std::size_t>(nv), g.x, g.y, g.z, w.x,
                      w.y, w.z);
        return text;
    }
    return "nothing";
}

TEST(GoldenGrids, EveryRecordIsTheReviewedOne) {
    if (kBuild == nullptr) GTEST_SKIP() << "no reviewed records for this build's C library (glibc on x86 has them)";
    const std::string dir = SPYR_GOLDEN_DIR;
    const std::string hashesPath = dir + "/grids-" + kBuild + ".txt";
    const std::string wholePath = dir + "/default-" + kBuild + ".grid";
    const bool renew = std::getenv("SPYR_RENEW_GOLDEN") != nullptr;
    if (renew && std::getenv("CI") != nullptr) FAIL() << "records are renewed by hand, never under CI";

    TempDir temp;
    std::string hashes =
        "# Each setting's grid from the plug-in, hashed (FNV-1a, 64 bits, over SurfaceKind, ProfileCount,\n"
        "# RowCount and the grid entries written, u by u); `make golden` writes this file.\n";
    std::string whole;
    for (int i = 0; i < static_cast<int>(std::size(kSnapshotSettings)); ++i) {
        Record record;
        Exec(temp.Write("golden.ini", SettingsText(kSnapshotSettings[i])), record);
        const std::string bytes = WrittenBytes(record);
        hashes += Hash(bytes) + " " + kSnapshotSettings[i] + "\n";
        if (i == kWholeRecord) whole = bytes;
    }
    if (renew) {
        WriteBytes(hashesPath, hashes);
        WriteBytes(wholePath, whole);
        std::printf("  renewed %s and %s\n", hashesPath.c_str(), wholePath.c_str());
        return;
    }
    const std::string kept = ReadBytes(hashesPath);
    ASSERT_FALSE(kept.empty()) << hashesPath << " is missing: `make golden` writes it";
    std::istringstream keptLines(kept), newLines(hashes);
    for (std::string want, got; std::getline(newLines, got);) {
        std::getline(keptLines, want);
        EXPECT_EQ(got, want) << "the grid moved";
    }
    EXPECT_TRUE(keptLines.peek() == EOF) << hashesPath << " holds more settings than the table";
    const std::string keptWhole = ReadBytes(wholePath);
    EXPECT_TRUE(keptWhole == whole) << kSnapshotSettings[kWholeRecord] << ": " << FirstDifference(whole, keptWhole);
}

}  // namespace
}  // namespace spyr_test
