// Settings files that exist but cannot be read, and paths that name no file.
// An unreadable file leaves the host's record exactly as it was; the file
// itself is never changed.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PluginLibrary.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

const char kSettings[] = "[Setup]\nWidthTop=44\nCoilAR=5\n";

void ExpectReadNormally(const std::string& path) {
    Record r;
    Exec(path, r);
    EXPECT_EQ(r->ProfileCount, 9) << "the settings file is read again once it is free";
}

enum class LockFamily { Record, OpenFileDescription, Flock };

// Takes a lock of `type` (F_RDLCK or F_WRLCK) on the whole file through `fd`.
bool TakeLock(int fd, LockFamily family, short type) {
    if (family == LockFamily::Flock) return ::flock(fd, (type == F_WRLCK ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, family == LockFamily::Record ? F_SETLK : F_OFD_SETLK, &fl) == 0;
}

// A child process that holds a lock on `path` until it is killed.
class LockHolder {
public:
    LockHolder(const std::string& path, LockFamily family, short type) {
        int ready[2];
        if (::pipe(ready) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char ok = (fd >= 0 && TakeLock(fd, family, type)) ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char ok = 'n';
        if (::read(ready[0], &ok, 1) != 1) ok = 'n';
        ::close(ready[0]);
        locked_ = ok == 'y';
    }
    ~LockHolder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_;
    bool locked_ = false;
};

// A write lock held by another process, of any family the platform has,
// keeps the plug-in out; the calling process's own classic write lock does
// not, as a classic shared lock of the caller's would not conflict with it.
TEST(SettingsFileFaults, WriteLockHolders) {
    const struct {
        const char* what;
        LockFamily family;
        bool anotherProcess;
        bool readable;
    } cases[] = {
        {"record lock, another process", LockFamily::Record, true, false},
        {"open-file-description lock, another process", LockFamily::OpenFileDescription, true, false},
        {"flock, another process", LockFamily::Flock, true, false},
        {"record lock, the calling process", LockFamily::Record, false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("locked.ini", kSettings);
        {
            std::unique_ptr<LockHolder> holder;
            int own = -1;
            if (c.anotherProcess) {
                holder = std::make_unique<LockHolder>(path, c.family, F_WRLCK);
                ASSERT_TRUE(holder->locked()) << c.what;
            } else {
                own = ::open(path.c_str(), O_RDWR);
                ASSERT_TRUE(own >= 0 && TakeLock(own, c.family, F_WRLCK)) << c.what;
            }
            Record r;
            Exec(path, r);
            if (c.readable) {
                EXPECT_EQ(r->ProfileCount, 9) << c.what << ": the file is read";
            } else {
                EXPECT_TRUE(r.Untouched()) << c.what << ": nothing generated while the file is write-locked";
            }
            if (own >= 0) ::close(own);
        }
        ExpectReadNormally(path);
        EXPECT_EQ(ReadBytes(path), kSettings);
    }
}

TEST(SettingsFileFaults, ReadLockHeldElsewhereDoesNotStopReading) {
    TempDir dir;
    const std::string path = dir.Write("shared.ini", kSettings);
    for (LockFamily family : {LockFamily::Record, LockFamily::OpenFileDescription, LockFamily::Flock}) {
        LockHolder holder(path, family, F_RDLCK);
        ASSERT_TRUE(holder.locked());
        ExpectReadNormally(path);
    }
}

// Locks that the host process holds on its own settings file through its own
// open file (an open-file-description lock or flock) are still held after
// the call: the plug-in's locks are separate and go with its own descriptor.
// (A classic record lock is released by any close of the file in the
// process; that is the platform's rule, not something a reader can avoid.)
TEST(SettingsFileFaults, HostsOwnLocksSurviveTheCall) {
    const struct {
        const char* what;
        bool useFlock;
    } cases[] = {{"open-file-description lock", false}, {"flock", true}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("host-locked.ini", kSettings);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        if (c.useFlock) {
            ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
        } else {
            struct flock fl = {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
        }
        ExpectReadNormally(path);

        // Another process tries to take a write lock of the same kind: the
        // host's lock is still in its way.
        const pid_t child = ::fork();
        if (child == 0) {
            const int cfd = ::open(path.c_str(), O_RDWR);
            if (cfd < 0) ::_exit(2);
            if (c.useFlock) ::_exit(::flock(cfd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
            struct flock probe = {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            ::_exit(::fcntl(cfd, F_OFD_SETLK, &probe) != 0 && errno == EAGAIN ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": the host's lock was dropped";
        ::close(fd);
    }
}

// CI runs as root, which reads any file: the call runs in a child that has
// dropped to an unprivileged user. Exit codes: 0 untouched record, 1 record
// written, 3 setup failed, 4 the child could still open the file.
TEST(SettingsFileFaults, NoReadPermission) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.Write("secret.ini", kSettings);
    ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
    LoadPlugin();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            const struct passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
            const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        }
        const int probe = ::open(path.c_str(), O_RDONLY);
        if (probe >= 0) ::_exit(4);
        Record r;
        Exec(path, r);
        ::_exit(r.Untouched() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died";
    EXPECT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the file was still readable: the test proves nothing";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a settings file without read permission was not reported";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadBytes(path), kSettings);
}

TEST(SettingsFileFaults, SpecialFilesAreUnreadableAndNeverBlock) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = dir.File("socket.ini");
    const int sock = BindUnixSocket(socketPath);
    ASSERT_GE(sock, 0);

    for (const std::string& path : {fifo, socketPath, std::string("/dev/null"), std::string("/dev/zero")}) {
        Record r;
        Exec(path, r);  // a blocking open or an endless read would hang here
        EXPECT_TRUE(r.Untouched()) << path;
    }
    ::close(sock);
    struct stat st;
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(SettingsFileFaults, DirectoriesAndMissingFilesGiveDefaults) {
    TempDir dir;
    Record defaults;
    ExecNullPath(defaults);
    const std::string paths[] = {dir.path(), dir.path() + "/", dir.File("missing.ini"), dir.File("missing/deeper.ini"),
                                 dir.File(std::string(5000, 'n'))};
    for (const std::string& path : paths) {
        Record r;
        Exec(path, r);
        EXPECT_TRUE(r.SameCoil(defaults)) << path.substr(0, 80);
        EXPECT_NE(::access(dir.File("missing.ini").c_str(), F_OK), 0);
    }
}

// A chain of directories, each named by a long name, reached step by step
// through directory descriptors, so that its full path can be longer than
// the system opens. Removed the same way.
class DeepTree {
public:
    DeepTree(const std::string& root, std::size_t depth) : path_(root) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        const std::string name(200, 'd');
        for (std::size_t i = 0; i < depth && fd >= 0; ++i) {
            fds_.push_back(fd);
            if (::mkdirat(fd, name.c_str(), 0755) != 0) return;
            fd = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            path_ += "/" + name;
        }
        if (fd >= 0) fds_.push_back(fd);
    }
    ~DeepTree() {
        if (!file_.empty()) ::unlinkat(fds_.back(), file_.c_str(), 0);
        for (std::size_t i = fds_.size(); i-- > 1;)
            ::unlinkat(fds_[i - 1], std::string(200, 'd').c_str(), AT_REMOVEDIR);
        for (int fd : fds_) ::close(fd);
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // Writes `name` in the deepest directory; its full path, or "" on failure.
    std::string Write(const std::string& name, const std::string& bytes) {
        const int fd = ::openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return "";
        file_ = name;
        const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return ok ? path_ + "/" + name : "";
    }
    std::string Read(const std::string& name) const {
        std::string out;
        const int fd = ::openat(fds_.back(), name.c_str(), O_RDONLY);
        char buf[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
        return out;
    }

private:
    std::string path_;
    std::string file_;
    std::vector<int> fds_;
};

std::string Repeat(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// A path longer than the system opens (PATH_MAX) is refused before any of
// it is looked up, yet may reach a file: that file is unreadable, never
// "no file". A path names nothing for certain only when the system looked
// and found a name too long for its file system, or when one of its names is
// too long for any call to have created.
TEST(SettingsFileFaults, PathsTooLongToOpen) {
    TempDir dir;
    const std::string file = dir.Write("s.ini", kSettings);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    DeepTree deep(dir.path(), PATH_MAX / 200 + 1);
    const std::string deepFile = deep.Write("s.ini", kSettings);
    ASSERT_GT(deepFile.size(), static_cast<std::size_t>(PATH_MAX));
    const std::size_t times = PATH_MAX / 2 + 1;
    const struct {
        const char* what;
        std::string path;
        bool unreadable;  // else: the defaults
    } cases[] = {
        {"an existing file behind many ./", dir.path() + "/" + Repeat("./", times) + "s.ini", true},
        {"an existing file behind many sub/..", dir.path() + "/" + Repeat("sub/../", times / 3) + "s.ini", true},
        {"an existing file in a deep tree", deepFile, true},
        // Whether it names a file cannot be told without looking: unreadable.
        {"a missing file behind many ./", dir.path() + "/" + Repeat("./", times) + "none.ini", true},
        {"a name longer than the file system holds", dir.File(std::string(NAME_MAX + 1, 'n')), false},
        {"a name longer than any path", dir.File(std::string(PATH_MAX, 'n')), false},
        {"a name longer than any path, deep down", dir.path() + "/" + Repeat("./", times) + std::string(PATH_MAX, 'n'),
         false},
    };
    Record defaults;
    ExecNullPath(defaults);
    for (const auto& c : cases) {
        ASSERT_GT(c.path.size(), 0u) << c.what;
        Record r;
        Exec(c.path, r);
        if (c.unreadable) {
            EXPECT_TRUE(r.Untouched()) << c.what << ": a file may be there";
        } else {
            EXPECT_TRUE(r.SameCoil(defaults)) << c.what << ": no file can be there";
        }
    }
    EXPECT_EQ(ReadBytes(file), kSettings);
    EXPECT_EQ(deep.Read("s.ini"), kSettings);
    EXPECT_NE(::access(dir.File("none.ini").c_str(), F_OK), 0);
}

// Linux hands out at most 2 GiB less a page from one read, so a file beyond
// that comes in several; its end counts. A sparse file costs no disk, but
// reading it fills 2 GiB of memory. No 32-bit process can hold it in one
// object: there it is unreadable, without an attempt.
TEST(SettingsFileFaults, FileLargerThanOneReadIsReadToTheEnd) {
    TempDir dir;
    const std::string path = dir.File("big.ini");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string tail = "\n[Setup]\nCoilAR=6\n";
        const off_t hole = off_t(1) << 31;
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), hole), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    Record r;
    Exec(path, r);
    if (sizeof(void*) == 4) {
        EXPECT_TRUE(r.Untouched()) << "a 32-bit process cannot hold 2 GiB in one object";
    } else {
        EXPECT_EQ(r->ProfileCount, 5) << "the key after the first 2 GiB was not read";
        EXPECT_EQ(r->RowCount, 257);
    }
}

TEST(SettingsFileFaults, PathThatIsNotUtf16NamesNoFile) {
    Record defaults, r;
    ExecNullPath(defaults);
    const SpyrChar16 lone[] = {'/', 't', 'm', 'p', '/', 0xDC00, 0};
    const SpyrChar16* path = lone;
    LoadPlugin().exec(&path, r.get());
    EXPECT_TRUE(r.SameCoil(defaults));
}

}  // namespace
}  // namespace spyr_test
