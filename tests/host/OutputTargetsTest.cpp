// What spyr's outputs do to what is already at their names: a file keeps
// what makes it the user's (mode, owner, the link that names it), a FIFO
// or a device is written through, and an output that is the settings file,
// or another output, is refused before anything is written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RunSpyr.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

std::size_t Entries(const std::string& dir) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(d);
    }
    return n;
}

// A binary STL of the coil: its header and counted triangles, whole.
bool IsWholeStl(const std::string& bytes) {
    if (bytes.size() < 84) return false;
    std::uint32_t triangles = 0;
    std::memcpy(&triangles, bytes.data() + 80, 4);
    return triangles > 0 && bytes.size() == 84 + 50 * static_cast<std::size_t>(triangles);
}

struct stat Lstat(const std::string& path) {
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st;
}

// The same file as spyr writes it without any of this around it.
std::string PlainStl() {
    TempDir dir;
    const RunResult r = RunSpyr({"-o", dir.File("c.stl")}, dir.path());
    return r.status == 0 ? ReadBytes(dir.File("c.stl")) : std::string();
}

// Each row makes a target, runs spyr on it and looks at what is there after.
TEST(OutputTargets, AnExistingTargetKeepsWhatItIs) {
    const std::string stl = PlainStl();
    ASSERT_TRUE(IsWholeStl(stl));
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<std::string(TempDir&)> make;  // returns the name given to -o
        std::function<void(TempDir&, const RunResult&)> check;
    };
    const Case cases[] = {
        {"a private file keeps mode 0600",
         [](TempDir& d) {
             d.Write("c.stl", "old\n");
             ::chmod(d.File("c.stl").c_str(), 0600);
             return d.File("c.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_EQ(Lstat(d.File("c.stl")).st_mode & 07777, 0600u);
             EXPECT_EQ(ReadBytes(d.File("c.stl")), stl);
         }},
        {"an executable script's mode is kept too",
         [](TempDir& d) {
             d.Write("c.stl", "old\n");
             ::chmod(d.File("c.stl").c_str(), 0750);
             return d.File("c.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_EQ(Lstat(d.File("c.stl")).st_mode & 07777, 0750u);
         }},
        {"a symbolic link is followed and kept",
         [](TempDir& d) {
             ::mkdir(d.File("prints").c_str(), 0755);
             d.Write("prints/real.stl", "old\n");
             ::symlink("prints/real.stl", d.File("link.stl").c_str());
             return d.File("link.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(S_ISLNK(Lstat(d.File("link.stl")).st_mode)) << "the link is still a link";
             EXPECT_EQ(ReadBytes(d.File("prints/real.stl")), stl);
             EXPECT_EQ(Entries(d.File("prints")), 1u) << "nothing else beside the file";
             EXPECT_EQ(Entries(d.path()), 2u);
         }},
        {"a link to no file yet makes the file it names",
         [](TempDir& d) {
             ::symlink("new.stl", d.File("link.stl").c_str());
             return d.File("link.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(S_ISLNK(Lstat(d.File("link.stl")).st_mode));
             EXPECT_EQ(ReadBytes(d.File("new.stl")), stl);
         }},
        {"a file with another hard link: the other name keeps the earlier contents, and spyr says so",
         [](TempDir& d) {
             d.Write("c.stl", "old\n");
             ::link(d.File("c.stl").c_str(), d.File("other.stl").c_str());
             return d.File("c.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_EQ(ReadBytes(d.File("c.stl")), stl);
             EXPECT_EQ(ReadBytes(d.File("other.stl")), "old\n");
             EXPECT_NE(r.err.find("its 1 other name (hard link) keeps the earlier contents"), std::string::npos)
                 << r.err;
             EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
         }},
        {"a character device is written through",
         [](TempDir& d) {
             ::symlink("/dev/null", d.File("null.stl").c_str());
             return d.File("null.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(S_ISCHR(Lstat("/dev/null").st_mode)) << "/dev/null is still a device";
             EXPECT_EQ(Entries(d.path()), 1u) << "nothing beside the link";
         }},
        {"the owner and group of another user's file are kept where the user may set them (root)",
         [root](TempDir& d) {
             d.Write("c.stl", "old\n");
             if (root) {
                 EXPECT_EQ(::chown(d.File("c.stl").c_str(), kNobody, kNobody), 0);
             }
             return d.File("c.stl");
         },
         [&](TempDir& d, const RunResult& r) {
             EXPECT_EQ(r.status, 0) << r.err;
             const struct stat st = Lstat(d.File("c.stl"));
             if (root) {
                 EXPECT_EQ(st.st_uid, kNobody);
                 EXPECT_EQ(st.st_gid, kNobody);
             } else {
                 EXPECT_EQ(st.st_uid, ::geteuid()) << "a user's own file stays the user's";
             }
             EXPECT_EQ(ReadBytes(d.File("c.stl")), stl);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir, tmp;
        const std::string name = c.make(dir);
        const RunResult r = RunSpyr({"-o", name}, tmp.path());
        SCOPED_TRACE(c.what);
        c.check(dir, r);
        EXPECT_EQ(Entries(tmp.path()), 0u);
    }
    if (!root && std::getenv("CI") != nullptr) FAIL() << "the owner row needs root, which CI has";
}

// A FIFO is written straight through to its reader, and stays a FIFO; a
// FIFO without a reader is waited for, and a signal ends the wait.
TEST(OutputTargets, AFifoIsWrittenThrough) {
    const std::string stl = PlainStl();
    TempDir dir, tmp, capture;
    const std::string fifo = dir.File("c.stl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string outPath = capture.File("out"), errPath = capture.File("err");
    const pid_t spyr = StartSpyr({"-o", fifo, "-o", dir.File("also.obj")}, tmp.path(), outPath, errPath);
    ::usleep(100000);  // spyr waits for a reader
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    const RunResult r = FinishProgram(spyr, outPath, errPath);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, stl);
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode)) << "the FIFO is still a FIFO";
    EXPECT_EQ(Entries(dir.path()), 2u);

    // No reader ever: SIGTERM ends the wait, and the other output stays as it was.
    dir.Write("also.obj", "old\n");
    const pid_t waiting = StartSpyr({"-o", dir.File("also.obj"), "-o", fifo}, tmp.path(), outPath, errPath);
    ::usleep(300000);
    ::kill(waiting, SIGTERM);
    const RunResult ended = FinishProgram(waiting, outPath, errPath);
    EXPECT_EQ(ended.signal, SIGTERM) << ended.err;
    EXPECT_EQ(ReadBytes(dir.File("also.obj")), "old\n");
    EXPECT_EQ(Entries(dir.path()), 2u) << "no temporary file left";
    EXPECT_EQ(Entries(tmp.path()), 0u);
}

// Permissions as they bind the user, run as nobody where the test runs as
// root: a file that may be written in a folder that cannot take a new one
// (spyr replaces a file by a whole new one beside it, so it says so and
// names the folder), and a file the user may not write.
TEST(OutputTargets, PermissionsHold) {
    const struct {
        const char* what;
        mode_t folderMode, fileMode;
        std::string said;  // after "cannot write TARGET: "
    } cases[] = {
        {"a folder that cannot take a new file", 0555, 0666,
         "its folder FOLDER cannot take a new file (Permission denied)"},
        {"a file the user may not write", 0777, 0444, "Permission denied"},
    };
    for (const auto& c : cases) {
        TempDir dir, tmp;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
        const std::string folder = dir.File("shut");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string target = dir.Write("shut/c.stl", "old\n");
        ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
        }
        Launch launch;
        launch.asNobody = true;
        const RunResult r = RunSpyr({"-o", target}, tmp.path(), launch);
        ASSERT_NE(r.status, 126) << "could not become nobody";
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        std::string said = c.said;
        if (said.find("FOLDER") != std::string::npos) said.replace(said.find("FOLDER"), 6, folder);
        EXPECT_EQ(r.err.find("spyr: cannot write " + target + ": " + said), 0u) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
        EXPECT_EQ(ReadBytes(target), "old\n") << c.what;
        EXPECT_EQ(Entries(folder), 1u) << c.what;
        ::chmod(folder.c_str(), 0755);
    }
}

// An output that is the settings file, through any name, or the same output
// twice: a usage error before anything is written.
TEST(OutputTargets, TheSettingsFileOrAnOutputTwiceIsRefused) {
    const std::string settings = "[Setup]\nCoilAR=1\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // names relative to the run's folder
        const char* said;
    };
    const Case cases[] = {
        {"the settings file", {"s.stl", "-o", "s.stl"}, "is the settings file"},
        {"the settings file by another path", {"s.stl", "-o", "./sub/../s.stl"}, "is the settings file"},
        {"the settings file through a link", {"s.stl", "-o", "link.stl"}, "is the settings file"},
        {"the settings file through a hard link", {"hard.stl", "-o", "s.stl"}, "is the settings file"},
        {"the settings file among others", {"s.stl", "-o", "new.obj", "-o", "s.stl"}, "is the settings file"},
        {"an output twice", {"-o", "new.stl", "-o", "new.stl"}, "is named twice"},
        {"a new output by two paths", {"-o", "new.stl", "-o", "sub/../new.stl"}, "is named twice"},
        {"an existing output through a link", {"-o", "link.stl", "-o", "s.stl"}, "is named twice"},
    };
    for (const Case& c : cases) {
        TempDir dir, tmp;
        ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
        dir.Write("s.stl", settings);
        ASSERT_EQ(::symlink("s.stl", dir.File("link.stl").c_str()), 0);
        ASSERT_EQ(::link(dir.File("s.stl").c_str(), dir.File("hard.stl").c_str()), 0);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(a[0] == '-' ? a : dir.File(a));
        const RunResult r = RunSpyr(args, tmp.path());
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ReadBytes(dir.File("s.stl")), settings) << c.what;
        EXPECT_EQ(Entries(dir.path()), 4u) << c.what << ": nothing new";
    }
}

}  // namespace
}  // namespace spyr_test
