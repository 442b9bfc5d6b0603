// spyr's commit of its outputs, all or nothing, with memory running out: the
// commit allocates nothing once it has begun, so an allocation that fails
// anywhere in it, on the way or in the rollback, leaves every target whole,
// all new or all as it was, and nothing of spyr's beside them. A program of
// its own, for its replaced operator new; built natively for the POSIX side
// and with mingw-w64 for the Windows side, which runs under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "host/Paths.h"
#include "host/StagedOutputs.h"

namespace {

bool g_counting = false;  // count (and fail) only inside the commit
long g_made = 0;          // allocations made since counting began
long g_failAt = 0;        // the one (1-based) that fails; 0: none

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting && ++g_made == g_failAt) throw std::bad_alloc();
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
// The replacement's own pair: what its operator new took from malloc goes
// back to free, which GCC's check of new against free cannot tell.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using spyr_test::ReadBytes;
using spyr_test::TempDir;

// One output: its target's earlier bytes (none: nothing there), or a folder
// made at its name after it was staged, which the commit cannot replace.
struct Output {
    const char* name;
    const char* earlier;
    bool folderAppears;
};

struct Case {
    const char* what;
    std::vector<Output> outputs;
    bool commits;
};

const Case kCases[] = {
    {"every target replaced",
     {{"a.obj", "earlier a", false}, {"b.stl", nullptr, false}, {"c.ply", "earlier c", false}},
     true},
    {"the last cannot be, after a file and a new one",
     {{"a.obj", "earlier a", false}, {"b.stl", nullptr, false}, {"c.ply", nullptr, true}},
     false},
    {"the second cannot be, after a file",
     {{"a.obj", "earlier a", false}, {"b.stl", nullptr, true}, {"c.ply", "earlier c", false}},
     false},
};

std::string NewBytes(const Output& o) { return std::string("new ") + o.name + std::string(1000, '.'); }

struct Outcome {
    bool committed = false;
    bool threw = false;
    long allocations = 0;
    std::string state;  // what is in the folder afterwards
    bool allNew = false;
    bool allEarlier = false;
};

// Stages the case's outputs in a fresh folder, commits with allocation
// `failAt` failing (0: none), and looks at what is left.
Outcome Commit(const Case& c, long failAt) {
    TempDir dir;
    std::vector<spyr_host::Target> targets;
    Outcome out;
    {
        spyr_host::StagedOutputs staged;
        for (const Output& o : c.outputs) {
            if (o.earlier != nullptr) dir.Write(o.name, o.earlier);
            spyr_host::Target t;
            std::string error;
            EXPECT_TRUE(spyr_host::ResolveTarget(dir.File(o.name), false, t, error)) << error;
            EXPECT_TRUE(staged.Stage(t, NewBytes(o), error)) << error;
        }
        for (const Output& o : c.outputs) {
            if (o.folderAppears) std::filesystem::create_directory(std::filesystem::u8path(dir.File(o.name)));
        }
        std::string error;
        g_made = 0;
        g_failAt = failAt;
        g_counting = true;
        try {
            out.committed = staged.Commit(error);
        } catch (const std::bad_alloc&) {
            out.threw = true;
        }
        g_counting = false;
        out.allocations = g_made;
    }
    // What is there, once the staged outputs are given up.
    out.allNew = out.allEarlier = true;
    std::set<std::string> expected;
    for (const Output& o : c.outputs) {
        const std::string path = dir.File(o.name);
        const bool there = std::filesystem::exists(std::filesystem::u8path(path));
        if (o.folderAppears) {
            expected.insert(o.name);
            continue;
        }
        const std::string bytes = there ? ReadBytes(path) : std::string();
        out.state += std::string(o.name) + ": " + (there ? "'" + bytes.substr(0, 12) + "'" : "absent") + "; ";
        if (there) expected.insert(o.name);
        out.allNew = out.allNew && there && bytes == NewBytes(o);
        out.allEarlier = out.allEarlier && (o.earlier == nullptr ? !there : there && bytes == o.earlier);
    }
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.path()))) {
        const std::string name = entry.path().filename().u8string();
        if (expected.count(name) == 0) out.state += "left beside them: " + name + "; ";
        out.allNew = out.allNew && expected.count(name) != 0;
        out.allEarlier = out.allEarlier && expected.count(name) != 0;
    }
    return out;
}

TEST(StagedOutputs, CommitWithoutMemoryLeavesEveryTargetWhole) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Outcome whole = Commit(c, 0);
        ASSERT_EQ(whole.committed, c.commits) << whole.state;
        EXPECT_TRUE(c.commits ? whole.allNew : whole.allEarlier) << whole.state;
        // A commit that goes through makes nothing; one that fails, only
        // its message, once every target is as it was.
        if (c.commits) {
            EXPECT_EQ(whole.allocations, 0);
        }
        for (long failAt = 1; failAt <= whole.allocations; ++failAt) {
            const Outcome cut = Commit(c, failAt);
            EXPECT_TRUE(cut.threw) << "allocation " << failAt;
            EXPECT_FALSE(cut.committed) << "allocation " << failAt;
            EXPECT_TRUE(c.commits ? cut.allEarlier || cut.allNew : cut.allEarlier)
                << "allocation " << failAt << " of " << whole.allocations << " failed: " << cut.state;
        }
    }
}

}  // namespace
