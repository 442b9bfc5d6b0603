// A host may call the C interface in any floating-point state: another
// rounding mode, exceptions unmasked, flags already raised, denormals
// flushed. Each call (a generation, each export, the facts and buffers)
// computes as it does in the default state, to the bit, and gives the
// caller's state back as it was, raised flags included. Each row runs in a
// child process, so that a trap fails the row with its signal and the step
// it came in instead of ending the suite.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CoilBytes.h"
#include "FpControl.h"
#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {
namespace {

#if defined(__GLIBC__)

// The caller's state as far as a call may touch it: the control bits and
// flags of the registers (what fegetenv saves of them; the rest of fenv_t
// is where the last x87 instruction was), the rounding mode, the unmasked
// exceptions and the raised flags.
struct FloatState {
    FpControl control;
    std::uint16_t x87Flags;
    int raised, enabled;
    bool operator==(const FloatState& o) const {
        return control == o.control && x87Flags == o.x87Flags && raised == o.raised && enabled == o.enabled;
    }
    // In hex, without floating point, which may trap here.
    std::string Text() const {
        char text[160];
        std::snprintf(text, sizeof text, "x87 control %04x flags %02x, MXCSR %08x, round %x, enabled %02x, raised %02x",
                      control.x87, x87Flags, control.mxcsr, static_cast<unsigned>(control.round),
                      static_cast<unsigned>(enabled), static_cast<unsigned>(raised));
        return text;
    }
};

FloatState ReadFloatState() {
    FloatState s{ReadFpControl(), 0, std::fetestexcept(FE_ALL_EXCEPT), fegetexcept()};
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t status = 0;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    s.x87Flags = status & 0x3F;
#endif
    return s;
}

constexpr std::uint32_t kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;

struct Row {
    const char* name;
    int round;
    int traps;            // unmasked with feenableexcept
    int pending;          // raised before the calls; never one that traps
    bool flushDenormals;  // MXCSR's flush-to-zero and denormals-are-zero, as some hosts set them
};

const Row kRows[] = {
    {"Upward", FE_UPWARD, 0, 0, false},
    {"DownwardWithInexactAndOverflowRaised", FE_DOWNWARD, 0, FE_INEXACT | FE_OVERFLOW, false},
    {"TowardZeroWithEveryFlagRaised", FE_TOWARDZERO, 0, FE_ALL_EXCEPT, false},
    // No flag raised before, none after: the calls' own stay theirs.
    {"NearestWithNoFlagRaised", FE_TONEAREST, 0, 0, false},
    {"EveryExceptionButInexactUnmasked", FE_TONEAREST, FE_ALL_EXCEPT & ~FE_INEXACT, FE_INEXACT, false},
    // Tiny scales make subnormal numbers of the mesh and its files.
    {"UnderflowAloneUnmasked", FE_TONEAREST, FE_UNDERFLOW, 0, false},
    {"UpwardWithEveryExceptionButInexactUnmasked", FE_UPWARD, FE_ALL_EXCEPT & ~FE_INEXACT, 0, false},
    {"DenormalsFlushedToZero", FE_TONEAREST, 0, 0, true},
};

// The row's name in the test's, never its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// From the default state, so that each entry is the same state.
void EnterRow(const Row& row) {
    std::fesetenv(FE_DFL_ENV);
    std::fesetround(row.round);
    std::feraiseexcept(row.pending);
    feenableexcept(row.traps);
#if defined(__i386__) || defined(__x86_64__)
    if (row.flushDenormals) {
        std::uint32_t mxcsr = 0;
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
        mxcsr |= kFlushToZero | kDenormalsAreZero;
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
    }
#endif
}

void LeaveRow() { std::fesetenv(FE_DFL_ENV); }

// The settings: the built-in defaults, and decimals that the caller's
// rounding would read otherwise (33.3 rounds down to the nearest double,
// 45.1 up).
struct Setting {
    const char* name;
    const char* text;  // nullptr: no file
};
const Setting kSettings[] = {
    {"defaults", nullptr},
    {"TotalCoils=33.3 square", "[Setup]\nTotalCoils=33.3\nShapeNum=2\nCoilAR=4\n"},
    {"TotalCoils=45.1 cylinder", "[Setup]\nTotalCoils=45.1\nShapeNum=5\nCoilAR=5\nisCylinder=1\n"},
};

// Model units, millimetres, and numbers that end subnormal in STL's floats
// (1e-45) and in the doubles themselves (1e-310).
struct Scale {
    const char* text;
    double value;
};
const Scale kScales[] = {{"0", 0}, {"10", 10}, {"1e-45", 1e-45}, {"1e-310", 1e-310}};

struct Case {
    std::string what, path;
    double scale;
    CoilBytes want;  // generated in the default state
};

// Each setting at each scale, generated in the default state: once per
// process.
const std::vector<Case>& Cases() {
    static const TempDir dir;
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (const Setting& s : kSettings) {
            const std::string path = s.text != nullptr ? dir.Write(std::string(s.name) + ".ini", s.text) : "";
            for (const Scale& scale : kScales) {
                out.push_back({std::string(s.name) + " at scale " + scale.text, path, scale.value,
                               GenerateCoil(LoadPlugin().exec, path, scale.value, kCoilFormatCount)});
            }
        }
        return out;
    }();
    return cases;
}

// The child's lines to the parent: "step ..." before each call, "fail ..."
// for each fault found. Written unbuffered, so that a trap loses none.
class Report {
public:
    explicit Report(int fd) : fd_(fd) {}
    void Step(const std::string& what) const { Line("step " + what); }
    void Fail(const std::string& what) const { Line("fail " + what); }

private:
    void Line(std::string line) const {
        for (char& c : line) {
            if (c == '\n') c = ' ';
        }
        line += '\n';
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n <= 0 && errno != EINTR) return;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }
    int fd_;
};

// A spring designed in millimetres (its numbers rounded to integer keys
// on the way), as the bits of every number of the answer.
std::string DesignBits() {
    spyr_spring spring{};
    spring.coil_top = 20, spring.coil_btm = 14.5;
    spring.wire_top = spring.wire_btm = 2;
    spring.free_height = 30;
    spring.turns = 6.5;
    spring.direction = 1;
    spring.resolution = -1;
    spyr_design* d = spyr_design_spring(&spring, nullptr);
    if (d == nullptr) return "(no design)";
    std::string bits(reinterpret_cast<const char*>(d), sizeof *d);
    spyr_free(d);
    return bits;
}

// In the child: every call of every case in the row's state, the state
// read after each, the results held against the default state's after. A
// line a case for the calls that changed the state, one for its results.
void RunRow(const Row& row, const Report& report) {
    {
        const std::string want = DesignBits();  // in the default state
        EnterRow(row);
        const FloatState entered = ReadFloatState();
        report.Step("spyr_design_spring");
        const std::string got = DesignBits();
        const FloatState after = ReadFloatState();
        LeaveRow();
        if (!(after == entered)) report.Fail("spyr_design_spring changed the caller's state");
        if (got != want) report.Fail("spyr_design_spring's answer differs from the default state's");
    }
    for (const Case& c : Cases()) {
        CoilBytes got;
        std::string changed, firstChange;
        EnterRow(row);
        const FloatState entered = ReadFloatState();
        const auto call = [&](const char* what, const auto& body) {
            report.Step(std::string(what) + ", " + c.what);
            body();
            const FloatState after = ReadFloatState();
            if (after == entered) return;
            changed += std::string(changed.empty() ? "" : ", ") + what;
            if (firstChange.empty()) firstChange = entered.Text() + " before, " + after.Text() + " after";
            EnterRow(row);
        };
        spyr_error* error = nullptr;
        spyr_coil* coil = nullptr;
        call("spyr_coil_generate",
             [&] { coil = spyr_coil_generate(LoadPlugin().exec, c.path.c_str(), c.scale, &error); });
        if (coil == nullptr) {
            got.failure = TakeFailure(error);
        } else {
            for (int f = 0; f < kCoilFormatCount; ++f) {
                const char* bytes = nullptr;
                std::size_t size = 0;
                spyr_error* exportError = nullptr;
                const std::string what = std::string("spyr_coil_export ") + kCoilFormats[f];
                call(what.c_str(), [&] { bytes = spyr_coil_export(coil, kCoilFormats[f], &size, &exportError); });
                got.exports[f] =
                    bytes != nullptr ? std::string(bytes, size) : "(no export: " + TakeFailure(exportError) + ")";
            }
            call("spyr_coil_facts and the buffers", [&] {
                CoilBytes read = ReadCoil(coil, 0);
                got.facts = std::move(read.facts);
                got.positions = std::move(read.positions);
                got.indices = std::move(read.indices);
                got.uvs = std::move(read.uvs);
            });
            call("spyr_coil_free", [&] { spyr_coil_free(coil); });
        }
        LeaveRow();
        if (!changed.empty())
            report.Fail(c.what + ": the caller's state changed in " + changed + " (" + firstChange + ")");
        const std::string difference = Difference(got, c.want);
        if (!difference.empty()) report.Fail(c.what + ": " + difference + " differ from the default state's");
    }
}

struct ChildOutcome {
    std::vector<std::string> failures;
    std::string lastStep;
    int status = 0;
};

// Runs `body(fd)` in a child process and gathers what it writes to fd.
template <typename Body>
ChildOutcome InChild(const Body& body) {
    ChildOutcome out;
    int fds[2];
    if (::pipe(fds) != 0) {
        out.failures.push_back("pipe failed");
        return out;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // A trap ends the child by its signal, not by a sanitizer's handler.
        std::signal(SIGFPE, SIG_DFL);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string lines;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) lines.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(fds[0]);
    if (child < 0 || ::waitpid(child, &out.status, 0) != child) {
        out.failures.push_back("the child process could not be run");
        return out;
    }
    for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = lines.substr(at, end - at);
        if (line.compare(0, 5, "step ") == 0) out.lastStep = line.substr(5);
        if (line.compare(0, 5, "fail ") == 0) out.failures.push_back(line.substr(5));
    }
    return out;
}

// Whether an unmasked exception traps here: qemu-i386's user mode raises
// no floating-point traps.
bool TrapsRaise() {
    const ChildOutcome probe = InChild([](int) {
        feenableexcept(FE_DIVBYZERO);
        volatile double zero = 0;
        volatile double quotient = 1 / zero;
        (void)quotient;
    });
    return WIFSIGNALED(probe.status) && WTERMSIG(probe.status) == SIGFPE;
}

class CallerFloatEnv : public ::testing::TestWithParam<Row> {};

TEST_P(CallerFloatEnv, EveryCallComputesAsInTheDefaultStateAndGivesItBack) {
    const Row& row = GetParam();
#if !defined(__i386__) && !defined(__x86_64__)
    if (row.flushDenormals) GTEST_SKIP() << "flush-to-zero and denormals-are-zero are MXCSR's, on x86";
#endif
    if (row.traps != 0 && !TrapsRaise()) {
        std::string emulator = SPYR_EMULATOR;
        if (!emulator.empty()) {
            for (char& c : emulator) c = c == ';' ? ' ' : c;
            GTEST_SKIP() << "under the emulator (" << emulator << ") an unmasked exception does not trap, so this "
                         << "row cannot show one; the native suite runs it";
        }
        if (std::getenv("CI") != nullptr) FAIL() << "an unmasked exception does not trap on this machine";
        GTEST_SKIP() << "an unmasked exception does not trap on this machine, so this row cannot show one";
    }
    for (const Case& c : Cases()) ASSERT_EQ(c.want.failure, "") << c.what;

    const ChildOutcome outcome = InChild([&row](int fd) { RunRow(row, Report(fd)); });
    // The first few; the rest are mostly the same calls at other scales.
    constexpr std::size_t kShown = 8;
    for (std::size_t i = 0; i < outcome.failures.size() && i < kShown; ++i) ADD_FAILURE() << outcome.failures[i];
    if (outcome.failures.size() > kShown) ADD_FAILURE() << "and " << outcome.failures.size() - kShown << " more";
    if (WIFSIGNALED(outcome.status)) {
        const int signal = WTERMSIG(outcome.status);
        ADD_FAILURE() << "the calls ended by signal " << signal << " (" << strsignal(signal) << ") in "
                      << outcome.lastStep;
    } else {
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
            << "the child ended with status " << outcome.status << " after " << outcome.lastStep;
    }
}

INSTANTIATE_TEST_SUITE_P(States, CallerFloatEnv, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

#else

TEST(CallerFloatEnv, NeedsGlibc) { GTEST_SKIP() << "unmasking exceptions needs glibc's feenableexcept"; }

#endif

}  // namespace
}  // namespace spyr_test
