#include "Options.h"

#include <cctype>
#include <iterator>

#include "capi/ReadScale.h"
#include "settings/IniLines.h"
#include "settings/Utf.h"

namespace spyr_host {

OutputFormat FormatOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OutputFormat::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const OutputFormatSpec& f : kOutputFormats) {
        if (ext == f.extension) return f.format;
    }
    return OutputFormat::Unknown;
}

namespace {

// A key the settings file could hold on a line of its own, and a value that
// keeps to one line.
bool ParseOverride(const std::string& text, std::pair<std::string, std::string>& out, std::string& error) {
    if (text.find('=') == std::string::npos) {
        error = "--set needs KEY=VALUE, got '" + text + "'";
        return false;
    }
    std::string_view name, ignored;
    if (!spyr::SplitLoneEntry(text, name, ignored)) {
        error =
            "--set takes a single line, got a line break in '" + text.substr(0, text.find_first_of("\r\n", 0)) + "'";
        return false;
    }
    const std::string key(name), value = text.substr(text.find('=') + 1);
    if (key.empty() || key[0] == ';' || key[0] == '[') {
        error = "--set needs a key before '=', got '" + text + "'";
        return false;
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
            if (!spyr_capi::ReadScale(v, ".", scale)) {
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
            error = "unknown output format '" + out + "' (use";
            for (const OutputFormatSpec& f : kOutputFormats) {
                error += &f == std::begin(kOutputFormats) ? " ." : &f == std::end(kOutputFormats) - 1 ? " or ." : ", .";
                error += f.extension;
            }
            error += ")";
            return false;
        }
    }
    return true;
}

}  // namespace spyr_host
