// spyr's command line.
#ifndef SPYR_HOST_OPTIONS_H
#define SPYR_HOST_OPTIONS_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spyr_host {

struct Options {
    std::string settingsPath;                                    // empty: built-in defaults
    std::vector<std::pair<std::string, std::string>> overrides;  // --set KEY=VALUE, in order
    std::vector<std::string> outputs;                            // -o FILE
    std::string pluginPath;                                      // empty: the libSpyr beside spyr
    double scale = 0;                                            // --scale: mm per model unit; 0: none
    bool info = false;
    bool help = false;
    bool version = false;
};

enum class OutputFormat { Obj, Stl, Ply, Svg, Unknown };

// The formats -o writes, by file extension (matched in any case).
struct OutputFormatSpec {
    std::string_view extension;
    OutputFormat format;
    std::string_view what;
};
inline constexpr OutputFormatSpec kOutputFormats[] = {
    {"obj", OutputFormat::Obj, "quads"},
    {"stl", OutputFormat::Stl, "binary"},
    {"ply", OutputFormat::Ply, "binary"},
    {"svg", OutputFormat::Svg, "picture"},
};

OutputFormat FormatOf(const std::string& path);

// Parses argv; on a usage error returns false with a one-line message.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

}  // namespace spyr_host

#endif
