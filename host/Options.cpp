#include "Options.h"

#include <cctype>
#include <cmath>

#include "settings/Utf.h"
#include "settings/ValueForms.h"

namespace spyr_host {

const char kUsage[] =
    "usage: spyr [SETTINGS.ini] [--set KEY=VALUE]... [-o FILE]... [--scale S] [--info] [--plugin PATH]\n"
    "\n"
    "Generates a coil with the libSpyr plug-in and exports it.\n"
    "\n"
    "  SETTINGS.ini      settings file (section [Setup]); none: built-in defaults\n"
    "  --set KEY=VALUE   override or add a key of section [Setup] (the file is not touched)\n"
    "  -o FILE           write FILE; the format follows the extension:\n"
    "                    .obj (quads), .stl (binary), .ply (binary), .svg (picture)\n"
    "  --scale S         S millimetres per model unit: every exported coordinate is\n"
    "                    multiplied by S, and sizes are given in mm\n"
    "  --info            print the plug-in's name and registration values and the mesh's\n"
    "                    size, bounding box, closedness and volume\n"
    "  --plugin PATH     load this plug-in library instead of the one beside spyr\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 success, 1 the plug-in could not be loaded or could not read the\n"
    "settings file, or memory ran out, 2 a usage error or an output that could not be\n"
    "written. SIGINT, SIGTERM and SIGHUP leave every output new or every target as it\n"
    "was, then end spyr as they ask.\n";

OutputFormat FormatOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OutputFormat::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "obj") return OutputFormat::Obj;
    if (ext == "stl") return OutputFormat::Stl;
    if (ext == "ply") return OutputFormat::Ply;
    if (ext == "svg") return OutputFormat::Svg;
    return OutputFormat::Unknown;
}

namespace {

// A key the settings file could hold on a line of its own, and a value that
// keeps to one line.
bool ParseOverride(const std::string& text, std::pair<std::string, std::string>& out, std::string& error) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
        error = "--set needs KEY=VALUE, got '" + text + "'";
        return false;
    }
    std::string key = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    while (!key.empty() && static_cast<unsigned char>(key.back()) <= 0x20) key.pop_back();
    std::size_t start = 0;
    while (start < key.size() && static_cast<unsigned char>(key[start]) <= 0x20) ++start;
    key = key.substr(start);
    if (key.empty() || key[0] == ';' || key[0] == '[') {
        error = "--set needs a key before '=', got '" + text + "'";
        return false;
    }
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\0') {
            error = "--set takes a single line, got a line break in '" + key + "'";
            return false;
        }
    }
    // Bytes that are not UTF-8 would make the whole settings copy unreadable
    // text, which reads as empty.
    if (!spyr::IsValidUtf8(text)) {
        error = spyr::IsValidUtf8(key) ? "--set takes UTF-8 text, got other bytes in the value of '" + key + "'"
                                       : std::string("--set takes UTF-8 text, got other bytes in a key");
        return false;
    }
    out = {key, value};
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    bool settingsSeen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                error = arg + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--set") {
            const char* v = next("KEY=VALUE");
            if (v == nullptr) return false;
            std::pair<std::string, std::string> kv;
            if (!ParseOverride(v, kv, error)) return false;
            options.overrides.push_back(kv);
        } else if (arg == "-o" || arg == "--output") {
            const char* v = next("a file name");
            if (v == nullptr) return false;
            options.outputs.emplace_back(v);
        } else if (arg == "--scale") {
            const char* v = next("a number of millimetres per model unit");
            if (v == nullptr) return false;
            double scale = 0;
            if (!spyr::ParseDecimal(v, ".", scale) || !(scale > 0) || !std::isfinite(scale)) {
                error = "--scale needs a positive number, got '" + std::string(v) + "'";
                return false;
            }
            options.scale = scale;
        } else if (arg == "--plugin") {
            const char* v = next("a library path");
            if (v == nullptr) return false;
            options.pluginPath = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "' (see spyr --help)";
            return false;
        } else if (!settingsSeen) {
            options.settingsPath = arg;
            settingsSeen = true;
        } else {
            error = "only one settings file, got '" + options.settingsPath + "' and '" + arg + "'";
            return false;
        }
    }
    for (const std::string& out : options.outputs) {
        if (FormatOf(out) == OutputFormat::Unknown) {
            error = "unknown output format '" + out + "' (use .obj, .stl, .ply or .svg)";
            return false;
        }
    }
    return true;
}

}  // namespace spyr_host
