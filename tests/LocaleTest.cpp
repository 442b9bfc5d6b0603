// The decimal separator comes from the user's locale when the library is
// loaded. A child process sets a comma locale and loads a fresh copy of the
// library, so the test process's own locale and library stay as they are.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "geometry/Pi.h"

namespace spyr_test {
namespace {

constexpr int kLocaleMissing = 77;

// Bottom centre of a default coil of `coils` turns.
bool BottomAtTurns(const SpyrPassRecord& r, float coils) {
    const double a = 2 * spyr::kPi * static_cast<double>(coils);
    const SpyrDbl3D& p = r.Grid[0][32];
    const double rBtm = 234 / 256.0;
    return std::fabs(p.x - std::cos(a) * rBtm) < 1e-12 && std::fabs(p.y - std::sin(a) * rBtm) < 1e-12;
}

int RunUnderCommaLocale(const std::string& dir) {
    const locale_t probe = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) return kLocaleMissing;
    ::freelocale(probe);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);

    // A copy under another name is a separate load: its initialiser runs now.
    const std::string copy = dir + "/libSpyrCopy.so";
    WriteBytes(copy, ReadBytes(SPYR_PLUGIN_PATH));
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return 10;
    const auto exec = reinterpret_cast<PluginExecHQ2Fn>(::dlsym(handle, "PluginExecHQ2"));
    if (exec == nullptr) return 11;
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) return 12;  // global locale untouched

    auto run = [&](const std::string& text, Record& r) {
        const std::string path = dir + "/comma.ini";
        WriteBytes(path, text);
        exec(HostPath(path).ref(), r.get());
    };
    Record comma, point, none;
    run("[Setup]\nTotalCoils=45,5\n", comma);
    run("[Setup]\nTotalCoils=45.5\n", point);
    run("[Setup]\n", none);
    if (!BottomAtTurns(*comma, static_cast<float>(45.5 / 10))) return 13;  // 45,5 reads as 45.5
    if (!point.SameCoil(none)) return 14;                                  // 45.5 is unreadable
    if (!BottomAtTurns(*none, 4.0f)) return 15;
    return 0;
}

TEST(DecimalSeparator, CommaLocaleReadsCommaDecimals) {
    TempDir dir;
    LoadPlugin();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(RunUnderCommaLocale(dir.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kLocaleMissing) {
        if (std::getenv("CI") != nullptr) FAIL() << "locale de_DE.UTF-8 is missing; the test command generates it";
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    EXPECT_EQ(code, 0) << "failed check " << code;
}

TEST(DecimalSeparator, PointInThisProcess) {
    // The test process runs without a locale of its own (ctest's environment
    // may name one; only "." or "," locales are expected here).
    TempDir dir;
    Record point, none;
    Exec(dir.Write("p.ini", "[Setup]\nTotalCoils=45.5\n"), point);
    ExecNullPath(none);
    const char* lc = std::getenv("LC_ALL");
    if (lc == nullptr || std::strcmp(lc, "C") == 0 || std::strcmp(lc, "C.UTF-8") == 0) {
        EXPECT_TRUE(BottomAtTurns(*point, static_cast<float>(45.5 / 10)));
    } else {
        GTEST_SKIP() << "LC_ALL=" << lc;
    }
}

}  // namespace
}  // namespace spyr_test
