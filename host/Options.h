// spyr's command line: the option table, which the parser, --help, the man
// page and the bash completion all read, and the parser.
#ifndef SPYR_HOST_OPTIONS_H
#define SPYR_HOST_OPTIONS_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/OutputFormats.h"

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

enum class OptionId { Set, Output, Scale, Info, Plugin, Help, Version };

// What an option's argument is, which is also what completes after it.
enum class ArgumentKind { None, KeyAssignment, OutputFile, Number, PluginFile };

struct OptionSpec {
    OptionId id;
    std::string_view shortName;  // "-o", or empty
    std::string_view longName;   // "--output"
    std::string_view argument;   // "FILE"; empty for an option without one
    std::string_view needs;      // the argument in a sentence: "--output needs a file name"
    ArgumentKind kind;
    bool repeatable;  // otherwise the last one counts
    bool inSynopsis;
    std::string_view text;
};

inline constexpr OptionSpec kOptions[] = {
    {OptionId::Set, "", "--set", "KEY=VALUE", "KEY=VALUE", ArgumentKind::KeyAssignment, true, true,
     "override or add a key of section [Setup] (UTF-8 text); applied to a private temporary copy in TMPDIR (in "
     "/tmp when TMPDIR is not UTF-8), the settings file is never touched"},
    {OptionId::Output, "-o", "--output", "FILE", "a file name", ArgumentKind::OutputFile, true, true,
     "write FILE; a FIFO or a device is written straight through, and FORMAT:- writes standard output (-o "
     "stl:-). The extension, or FORMAT, picks the format:"},  // the formats follow, from spyr_mesh::kOutputFormats
    {OptionId::Scale, "", "--scale", "S", "a number of millimetres per model unit", ArgumentKind::Number, false, true,
     "S millimetres per model unit, a decimal with \".\" or the locale's decimal separator (2.5, or 2,5 where "
     "settings are written so): every exported coordinate is multiplied by S, and sizes are given in mm; without "
     "--scale, the scale the settings file keeps as Scale in its [Spyr] section, if it has one; a "
     "scale at which a coordinate (float in STL, PLY and 3MF, double elsewhere) or the volume would not be finite is "
     "refused, one at which they lose precision is warned about"},
    {OptionId::Info, "", "--info", "", "", ArgumentKind::None, false, true,
     "print the plug-in's name and registration values, the grid size, the vertex and triangle counts after "
     "welding, the bounding box, whether the mesh is closed, its volume, and the spring's facts: wire and mean "
     "coil diameters at both ends, free height, turns and pitch (those the mesh's rows draw, and what the "
     "settings ask for where the rows are too far apart to follow the helix)"},
    {OptionId::Plugin, "", "--plugin", "PATH", "a library path", ArgumentKind::PluginFile, false, true,
     "load this plug-in library instead of the installed libSpyr (or the one beside spyr in a build tree); a "
     "bare name is a file in the current folder, never looked for along the loader's path"},
    {OptionId::Help, "-h", "--help", "", "", ArgumentKind::None, false, false,
     "print the usage, the options, the keys, the exit statuses and examples"},
    {OptionId::Version, "", "--version", "", "", ArgumentKind::None, false, false, "show the version"},
};

// Each row spelled as the parser reads it: a long name "--word", a short
// one "-x" or none, and an argument exactly when it has a kind and a name.
constexpr bool WellFormed(const OptionSpec& o) {
    const bool longName =
        o.longName.size() > 2 && o.longName.substr(0, 2) == "--" && o.longName.find('=') == std::string_view::npos;
    const bool shortName = o.shortName.empty() || (o.shortName.size() == 2 && o.shortName[0] == '-' &&
                                                   o.shortName[1] != '-' && o.shortName[1] != '=');
    const bool takesArgument = o.kind != ArgumentKind::None;
    return longName && shortName && takesArgument == !o.argument.empty() && takesArgument == !o.needs.empty();
}
constexpr bool AllWellFormedAndDistinct() {
    for (const OptionSpec& a : kOptions) {
        if (!WellFormed(a)) return false;
        for (const OptionSpec& b : kOptions) {
            if (&a == &b) continue;
            if (a.id == b.id || a.longName == b.longName || (!a.shortName.empty() && a.shortName == b.shortName)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(AllWellFormedAndDistinct(), "each option: its own id, a --long name, at most a -s short one");

// What ends the options: every word after it is the settings file, even one
// that begins with "-".
inline constexpr std::string_view kEndOfOptions = "--";

// -o FORMAT:-, standard output in that format ("stl:-"; ./stl:- is a file).
bool IsStandardOutput(const std::string& out);

// The format -o writes to `path`, by its extension (matched in any case),
// or FORMAT:-'s; null when it has none of the table's.
const spyr_mesh::OutputFormatSpec* FormatOf(const std::string& path);

// Parses argv: "--name VALUE" or "--name=VALUE", "-o VALUE", options and
// the settings file in any order, "--" before a settings file that begins
// with "-". On a usage error returns false with a one-line message.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

}  // namespace spyr_host

#endif
