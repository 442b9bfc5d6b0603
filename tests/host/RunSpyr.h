// Programs run as a user runs them: a separate process, its status and what
// it printed.
#ifndef SPYR_TESTS_RUNSPYR_H
#define SPYR_TESTS_RUNSPYR_H

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"

namespace spyr_test {

struct RunResult {
    int status = -1;  // exit status; -1 when a signal ended the run
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

// What a child gets besides its arguments and TMPDIR: variables set
// (NAME=VALUE) or unset, and a limit on its data, heap and other private
// writable memory (0: none; the stack is not counted).
struct Launch {
    std::vector<std::string> env;
    std::vector<const char*> unset;
    rlim_t dataLimit = 0;
    rlim_t fileSizeLimit = 0;  // the largest file it may write (0: no limit)
    std::string out;           // where its standard output goes instead of the capture ("/dev/full")
    bool asNobody = false;     // run as user and group nobody when the test runs as root
};

// User and group nobody, whom file permissions bind even where the test
// runs as root.
constexpr uid_t kNobody = 65534;

// Starts argv[0] (a path) with TMPDIR pointing at `tmp`, its output going to
// the two files.
inline pid_t StartProgram(std::vector<std::string> argv, const std::string& tmp, const std::string& outPath,
                          const std::string& errPath, const Launch& launch = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int o =
            ::open(launch.out.empty() ? outPath.c_str() : launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        for (const std::string& kv : launch.env) {
            const std::size_t eq = kv.find('=');
            ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
        }
        for (const char* name : launch.unset) ::unsetenv(name);
        if (launch.dataLimit != 0) {
            const struct rlimit limit = {launch.dataLimit, launch.dataLimit};
            if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(126);
        }
        if (launch.fileSizeLimit != 0) {
            const struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        // A signal that dumps core leaves no core file in the test's folders.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (launch.asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(126);
        }
        // Whatever the test process blocks or ignores, the program starts
        // without.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
        }
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(&a[0]);
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    return child;
}

// Waits for a child that StartProgram started.
inline RunResult FinishProgram(pid_t child, const std::string& outPath, const std::string& errPath) {
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = ReadBytes(outPath);
    r.err = ReadBytes(errPath);
    return r;
}

// Runs argv[0] (a path) with TMPDIR pointing at `tmp`; `unset` names
// variables the child does without.
inline RunResult RunProgram(std::vector<std::string> argv, const std::string& tmp,
                            const std::vector<const char*>& unset = {}) {
    TempDir capture;
    const std::string outPath = capture.File("stdout"), errPath = capture.File("stderr");
    Launch launch;
    launch.unset = unset;
    return FinishProgram(StartProgram(std::move(argv), tmp, outPath, errPath, launch), outPath, errPath);
}

// spyr's command line (under the 32-bit emulator where the build needs one).
inline std::vector<std::string> SpyrCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    std::istringstream emulator(SPYR_EMULATOR);
    for (std::string part; std::getline(emulator, part, ';');) {
        if (!part.empty()) argv.push_back(part);
    }
    argv.push_back(SPYR_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline pid_t StartSpyr(const std::vector<std::string>& args, const std::string& tmp, const std::string& outPath,
                       const std::string& errPath, const Launch& launch = {}) {
    return StartProgram(SpyrCommand(args), tmp, outPath, errPath, launch);
}

inline RunResult RunSpyr(const std::vector<std::string>& args, const std::string& tmp, const Launch& launch = {}) {
    TempDir capture;
    const std::string outPath = capture.File("stdout"), errPath = capture.File("stderr");
    return FinishProgram(StartSpyr(args, tmp, outPath, errPath, launch), outPath, errPath);
}

// `args`, then each setting as --set KEY=VALUE.
inline std::vector<std::string> WithSets(std::vector<std::string> args, const std::vector<std::string>& sets) {
    for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
    return args;
}

// "name: value" from --info.
inline std::string InfoField(const std::string& info, const std::string& name) {
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            const std::size_t at = line.find_first_not_of(' ', name.size() + 1);
            return at == std::string::npos ? "" : line.substr(at);
        }
    }
    return "<missing " + name + ">";
}

}  // namespace spyr_test

#endif
