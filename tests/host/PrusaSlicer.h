// Debian's PrusaSlicer as the tests run it: found on PATH, headless, and
// what `--info` says of a file.
#ifndef SPYR_TESTS_PRUSASLICER_H
#define SPYR_TESTS_PRUSASLICER_H

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunSpyr.h"

namespace spyr_test {

// The slicer, found on PATH. Missing, the comparison cannot run: under CI
// that is a failure, elsewhere the test says so and skips.
inline std::string FindPrusaSlicer() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/prusa-slicer";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Headless: the slicer needs no display for --info and --export-gcode, and
// one that is set but unreachable must not get in the way.
inline RunResult RunPrusaSlicer(const std::string& program, std::vector<std::string> args, const std::string& tmp) {
    args.insert(args.begin(), {program, "--loglevel", "1"});
    return RunProgram(args, tmp, {"DISPLAY", "WAYLAND_DISPLAY"});
}

// "key = value" lines of `prusa-slicer --info`.
inline std::map<std::string, std::string> PrusaInfo(const std::string& out) {
    std::map<std::string, std::string> fields;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 3);
        value.erase(0, value.find_first_not_of(' '));
        fields[line.substr(0, eq)] = value;
    }
    return fields;
}

}  // namespace spyr_test

#endif
