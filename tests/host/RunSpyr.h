// Programs run as a user runs them: a separate process, its status and what
// it printed.
#ifndef SPYR_TESTS_RUNSPYR_H
#define SPYR_TESTS_RUNSPYR_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../TempDir.h"

namespace spyr_test {

struct RunResult {
    int status = -1;  // exit status; -1 when killed by a signal
    std::string out, err;
};

// Runs argv[0] (a path) with TMPDIR pointing at `tmp`; `unset` names
// variables the child does without.
inline RunResult RunProgram(std::vector<std::string> argv, const std::string& tmp,
                            const std::vector<const char*>& unset = {}) {
    TempDir capture;
    const std::string outPath = capture.File("stdout"), errPath = capture.File("stderr");
    const pid_t child = ::fork();
    if (child == 0) {
        const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        for (const char* name : unset) ::unsetenv(name);
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(&a[0]);
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadBytes(outPath);
    r.err = ReadBytes(errPath);
    return r;
}

// Runs spyr (under the 32-bit emulator where the build needs one).
inline RunResult RunSpyr(const std::vector<std::string>& args, const std::string& tmp) {
    std::vector<std::string> argv;
    std::istringstream emulator(SPYR_EMULATOR);
    for (std::string part; std::getline(emulator, part, ';');) {
        if (!part.empty()) argv.push_back(part);
    }
    argv.push_back(SPYR_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, tmp);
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
