// spyr's option forms as a user types them: "--name=value", and "--" before
// a settings file whose name begins with "-", run in the file's directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

// The test process's working directory for a while; the child inherits it.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) {
        // Given a null buffer, getcwd allocates one of the size it needs, so it is freed here once
        // its text is copied; free takes the null of a failed call as well.
        char* here = ::getcwd(nullptr, 0);
        if (here != nullptr) previous_ = here;
        std::free(here);
        changed_ = ::chdir(dir.c_str()) == 0;
    }
    ~InDirectory() {
        // A process that cannot return would run its later tests in the wrong directory, so it
        // stops at once. After a chdir that failed there is nothing to undo.
        if (changed_ && ::chdir(previous_.c_str()) != 0) std::abort();
    }
    // A copy would change the directory back a second time when it is destroyed.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    bool changed() const { return changed_ && !previous_.empty(); }

private:
    std::string previous_;
    bool changed_ = false;
};

TEST(SpyrCommandLine, OptionFormsAndTheEndOfOptions) {
    TempDir dir;
    // The two files differ in CoilAR so that the grid tells which was read: 1 gives 65 x 17 and 3
    // gives 257 x 5. The row that sets CoilAR=4 over coil.ini expects 17 x 65, so the command line
    // has to win over the file.
    dir.Write("-o.ini", "[Setup]\nCoilAR=1\n");
    dir.Write("coil.ini", "[Setup]\nCoilAR=3\n");
    // Declared after dir and so destroyed before it: the process is out of the directory by the
    // time dir goes.
    const InDirectory in(dir.path());
    ASSERT_TRUE(in.changed()) << dir.path();
    const struct {
        std::vector<std::string> args;
        int status;
        std::string grid;    // --info's grid, when it succeeds
        std::string output;  // a file it writes, or an error's words
    } cases[] = {
        {{"--info", "--", "-o.ini"}, 0, "65 x 17 (profile points x rows)", ""},
        {{"--output=a.stl", "--info", "--", "-o.ini"}, 0, "65 x 17 (profile points x rows)", "a.stl"},
        {{"--set=CoilAR=4", "--scale=10", "--output=b.obj", "--info", "coil.ini"},
         0,
         "17 x 65 (profile points x rows)",
         "b.obj"},
        {{"--info", "coil.ini"}, 0, "257 x 5 (profile points x rows)", ""},
        {{"-o.ini", "--info"}, 2, "", "unknown option '-o.ini'"},
        {{"--info", "--", "-o.ini", "--scale=10"}, 2, "", "only one settings file"},
        {{"--info=yes"}, 2, "", "--info takes no value"},
        {{"--scale=", "-o", "c.stl"}, 2, "", "--scale needs a positive number, got ''"},
        {{"-"}, 2, "", "not from standard input"},
    };
    for (const auto& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        const RunResult r = RunSpyr(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        if (c.status == 0) {
            EXPECT_EQ(InfoField(r.out, "grid"), c.grid) << what;
            if (!c.output.empty()) {
                EXPECT_EQ(::access(dir.File(c.output).c_str(), F_OK), 0) << what;
            }
        } else {
            EXPECT_EQ(r.out, "") << what;
            // rfind from position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(r.err.rfind("spyr: ", 0), 0u) << what << ": " << r.err;
            EXPECT_NE(r.err.find(c.output), std::string::npos) << what << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": one line: " << r.err;
        }
    }
    // The row with an empty --scale= names c.stl, and its error has to come before any output.
    EXPECT_EQ(::access(dir.File("c.stl").c_str(), F_OK), -1) << "a usage error writes nothing";
    EXPECT_EQ(ReadBytes(dir.File("-o.ini")), "[Setup]\nCoilAR=1\n");
}

}  // namespace
}  // namespace spyr_test
