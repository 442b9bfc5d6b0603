// The C interface from several threads at once. Generations of different
// coils overlap inside the plug-in, which keeps one settings record, so the
// interface must let one in at a time; each coil must come out as it does
// alone. A coil read by several threads at once (its exports made on first
// request among them) must hand each the same bytes, which stay valid.
// ThreadSanitizer runs these (make test-tsan), where a race shows whatever
// the timing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoilBytes.h"
#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

#if defined(__SANITIZE_THREAD__)
#define SPYR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SPYR_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SPYR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPYR_ADDRESS_SANITIZER 1
#endif
#endif

namespace spyr_test {
namespace {

// A round costs tens of times more under ThreadSanitizer and the 32-bit
// emulator, a few times more under AddressSanitizer: fewer rounds there.
// ThreadSanitizer needs few, as it sees a race without its damage.
int Rounds(int native) {
#if defined(SPYR_THREAD_SANITIZER)
    return native / 20;
#elif defined(SPYR_ADDRESS_SANITIZER)
    return native / 5;
#else
    return std::string(SPYR_EMULATOR).empty() ? native : native / 20;
#endif
}

// Lets a round's threads go together, so that their calls overlap: each
// spins until the last has come, which lets them go within a microsecond
// or so where a condition variable wakes them one after another.
class StartLine {
public:
    explicit StartLine(int threads) : threads_(threads) {}
    void Wait() {
        const long round = round_.load();
        if (waiting_.fetch_add(1) + 1 == threads_) {
            waiting_.store(0);
            round_.fetch_add(1);
            return;
        }
        while (round_.load() == round) std::this_thread::yield();
    }

private:
    const int threads_;
    std::atomic<int> waiting_{0};
    std::atomic<long> round_{0};
};

// Coils that differ in their grid, turns, cross-section and scale, so that
// settings mixed from two of them, or another's coil, show in every
// buffer.
struct Setting {
    const char* settings;
    double scale;
};
const Setting kSettings[] = {
    {"CoilAR=0\nTotalCoils=15\n", 0},
    {"CoilAR=1\nTotalCoils=5\nShapeNum=2\n", 10},
    {"CoilAR=2\nTotalCoils=45\nShapeNum=3\n", 0},
    {"CoilAR=3\nTotalCoils=100\n", 2.5},
    {"CoilAR=4\nTotalCoils=55\nShapeArranged=1\n", 0},
    {"CoilAR=5\nTotalCoils=65\nShapeNum=1\nWidthBtm=90\n", 10},
    {"CoilAR=6\nTotalCoils=75\nShapeNum=6\nisCylinder=1\n", 1},
};
constexpr int kSettingCount = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);

// A long section ahead of [Setup] keeps each call inside the plug-in for a
// while (it reads every line), so that calls made at once overlap there.
constexpr int kPaddingLines = 20000;

struct Reference {
    std::string path;
    double scale;
    CoilBytes coil;
};

std::vector<Reference> References(const TempDir& dir, int formats) {
    std::vector<Reference> out;
    for (int i = 0; i < kSettingCount; ++i) {
        std::string padding = "[Notes]\n";
        for (int line = 0; line < kPaddingLines; ++line) padding += "Note" + std::to_string(line) + "=1\n";
        const std::string path =
            dir.Write("coil" + std::to_string(i) + ".ini", padding + "[Setup]\n" + kSettings[i].settings);
        out.push_back({path, kSettings[i].scale, GenerateCoil(LoadPlugin().exec, path, kSettings[i].scale, formats)});
    }
    return out;
}

// Several threads generate at once, each round each thread a different
// coil; every coil is held against the same one generated alone: facts,
// buffers and its STL file.
TEST(Threads, GenerationsAtOnceAreEachTheCoilAlone) {
    TempDir dir;
    const std::vector<Reference> refs = References(dir, 1);
    for (const Reference& r : refs) ASSERT_EQ(r.coil.failure, "") << r.path;

    for (const int threads : {2, 4}) {
        const int rounds = Rounds(threads == 2 ? 80 : 40);
        StartLine start(threads);
        std::atomic<int> wrong{0};
        std::mutex firstMutex;
        std::string first;  // the first wrong coil, in words
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                for (int round = 0; round < rounds; ++round) {
                    // Distinct coils in a round: fewer threads than settings.
                    const Reference& want = refs[static_cast<std::size_t>((round + t) % kSettingCount)];
                    start.Wait();
                    const CoilBytes got = GenerateCoil(LoadPlugin().exec, want.path, want.scale, 1);
                    const std::string difference = Difference(got, want.coil);
                    if (difference.empty()) continue;
                    if (wrong++ == 0) {
                        const std::lock_guard<std::mutex> lock(firstMutex);
                        first = "round " + std::to_string(round) + ", " + want.path + ": " + difference;
                    }
                }
            });
        }
        for (std::thread& r : running) r.join();
        std::printf("  %d threads: %d of %d coils wrong\n", threads, wrong.load(), threads * rounds);
        EXPECT_EQ(wrong.load(), 0) << wrong.load() << " of " << threads * rounds << " coils generated by " << threads
                                   << " threads at once differ from the same coil generated alone; the first, "
                                   << first;
    }
}

// One fresh coil a round, read by several threads at once: every export in
// an order of each thread's own, the facts and the buffers. Each answer is
// the reference's bytes when it comes, and still is when all are done: an
// export once handed out stays the coil's.
TEST(Threads, OneCoilReadByManyAtOnce) {
    TempDir dir;
    const std::string path = dir.Write("s.ini", "[Setup]\nCoilAR=4\nTotalCoils=45\nShapeNum=2\n");
    const CoilBytes want = GenerateCoil(LoadPlugin().exec, path, 10, kCoilFormatCount);
    ASSERT_EQ(want.failure, "");

    constexpr int kThreads = 4;
    const int rounds = Rounds(100);
    int wrong = 0;
    std::string first;
    for (int round = 0; round < rounds; ++round) {
        spyr_error* error = nullptr;
        spyr_coil* coil = spyr_coil_generate(LoadPlugin().exec, path.c_str(), 10, &error);
        ASSERT_NE(coil, nullptr) << TakeFailure(error);
        StartLine start(kThreads);
        struct Answer {
            const char* bytes = nullptr;
            std::size_t size = 0;
            std::string failure;
        };
        Answer given[kThreads][kCoilFormatCount];
        CoilBytes read[kThreads];
        std::vector<std::thread> running;
        for (int t = 0; t < kThreads; ++t) {
            running.emplace_back([&, t] {
                start.Wait();
                for (int i = 0; i < kCoilFormatCount; ++i) {
                    const int f = (i + t) % kCoilFormatCount;
                    Answer& a = given[t][f];
                    spyr_error* e = nullptr;
                    a.bytes = spyr_coil_export(coil, kCoilFormats[f], &a.size, &e);
                    if (a.bytes == nullptr) {
                        a.failure = TakeFailure(e);
                        continue;
                    }
                    read[t].exports[f].assign(a.bytes, a.size);
                }
                CoilBytes accessors = ReadCoil(coil, 0);
                read[t].facts = std::move(accessors.facts);
                read[t].positions = std::move(accessors.positions);
                read[t].indices = std::move(accessors.indices);
                read[t].uvs = std::move(accessors.uvs);
            });
        }
        for (std::thread& r : running) r.join();
        for (int t = 0; t < kThreads; ++t) {
            std::string difference = Difference(read[t], want);
            for (int f = 0; f < kCoilFormatCount; ++f) {
                const Answer& a = given[t][f];
                if (!a.failure.empty()) {
                    difference += std::string(difference.empty() ? "" : ", ") + kCoilFormats[f] + " " + a.failure;
                } else if (std::string(a.bytes, a.size) != want.exports[f]) {
                    difference += std::string(difference.empty() ? "" : ", ") + kCoilFormats[f] + " changed after";
                }
            }
            if (!difference.empty() && wrong++ == 0) {
                first = "round " + std::to_string(round) + ", thread " + std::to_string(t) + ": " + difference;
            }
        }
        spyr_coil_free(coil);
    }
    std::printf("  %d of %d threads' readings wrong\n", wrong, kThreads * rounds);
    EXPECT_EQ(wrong, 0) << wrong << " of " << kThreads * rounds << " threads reading one coil at once were given "
                        << "other bytes than the coil's; the first, " << first;
}

}  // namespace
}  // namespace spyr_test
