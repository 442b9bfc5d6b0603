/*
 * Turns the command line into an Options record in one pass, then checks the outputs against each
 * other. ParseOptions sorts the words into options, their values and one settings path; FindOption
 * looks a name up in kOptions, and Apply checks and stores its value. The first error ends the
 * parse with false and a message, and what earlier words stored stays in the record.
 */
#include "host/Options.h"

#include <cctype>
#include <iterator>

#include "generation/ReadScale.h"
#include "platform/HostFiles.h"
#include "settings/DecimalSeparator.h"
#include "settings/IniLines.h"
#include "settings/Utf.h"

namespace spyr_host {

// The name before ":-" must be a known format, so stl:- is standard output, while x:- is treated
// as a file name and then fails in FormatOf for want of a dot.
bool IsStandardOutput(const std::string& out) {
    return out.size() > 2 && out.compare(out.size() - 2, 2, ":-") == 0 &&
           spyr_mesh::FindOutputFormat(std::string_view(out).substr(0, out.size() - 2)) != nullptr;
}

const spyr_mesh::OutputFormatSpec* FormatOf(const std::string& path) {
    if (IsStandardOutput(path)) return spyr_mesh::FindOutputFormat(std::string_view(path).substr(0, path.size() - 2));
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = spyr::host_files::LastSeparator(path);
    // A dot in a folder's name is no extension: out.d/coil has its last dot before the last
    // separator and so has no format.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    return spyr_mesh::FindOutputFormat(std::string_view(path).substr(dot + 1));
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
    // The value is all that follows the first '=', with its spaces and any further '=': A=b=c
    // gives the key A and the value b=c.
    const std::string key(name), value = text.substr(text.find('=') + 1);
    // In an INI file a line that begins with ; is a comment and one with [ a section header, so
    // neither could be a key.
    if (key.empty() || key[0] == ';' || key[0] == '[') {
        error = "--set needs a key before '=', got '" + text + "'";
        return false;
    }
    // Bytes that are not UTF-8 would make the whole settings copy unreadable
    // text, which reads as empty.
    if (!spyr::IsValidUtf8(text)) {
        // The key is quoted only when it is valid UTF-8 itself.
        error = spyr::IsValidUtf8(key) ? "--set takes UTF-8 text, got other bytes in the value of '" + key + "'"
                                       : std::string("--set takes UTF-8 text, got other bytes in a key");
        return false;
    }
    out = {key, value};
    return true;
}

const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& o : kOptions) {
        // Names must match whole; abbreviations are not accepted. The test for an empty short name
        // keeps an option without one from matching an empty `name`.
        if (name == o.longName || (!o.shortName.empty() && name == o.shortName)) return &o;
    }
    return nullptr;
}

// Repeated --set and output options add up in the order given, while a repeated scale or plug-in
// path replaces the one before. The options that only set a flag ignore `value`.
bool Apply(const OptionSpec& option, const std::string& value, Options& options, std::string& error) {
    switch (option.id) {
        case OptionId::Set: {
            std::pair<std::string, std::string> kv;
            if (!ParseOverride(value, kv, error)) return false;
            options.overrides.push_back(kv);
            return true;
        }
        case OptionId::Output: options.outputs.push_back(value); return true;
        case OptionId::Scale: {
            // "." always, and the locale's separator, as its settings use.
            double scale = 0;
            const spyr::TextView own = spyr::LocaleDecimalSeparator();
            // The locale's separator is tried only when "." fails, so where it is a comma, 0.5 and
            // 0,5 are each read with the separator that fits.
            if (!spyr_generation::ReadScale(value, ".", scale) &&
                !spyr_generation::ReadScale(value, std::string_view(own.data(), own.size()), scale)) {
                error = std::string(option.longName) + " needs a positive number, got '" + value + "'";
                return false;
            }
            options.scale = scale;
            return true;
        }
        // my.so becomes ./my.so, and dir/my.so is kept as it is.
        case OptionId::Plugin:
            // An empty path would quietly load the default plug-in instead.
            if (value.empty()) {
                error = std::string(option.longName) + " needs " + std::string(option.needs) + ", got ''";
                return false;
            }
            // A path, as every file argument is: a bare name is in the
            // current folder, never looked for along the loader's path.
            options.pluginPath = spyr::host_files::LastSeparator(value) == std::string::npos ? "./" + value : value;
            return true;
        case OptionId::Info: options.info = true; return true;
        case OptionId::Help: options.help = true; return true;
        case OptionId::Version: options.version = true; return true;
    }
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    bool settingsSeen = false, optionsEnded = false;
    // --help and --version only set their flags, so an error in a later word still makes the call
    // fail.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only the first one ends the options; a second is taken as the settings file's name. One
        // that follows an option needing a value is that value and does not get here.
        if (!optionsEnded && arg == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        // Refused after -- as well. As an option's value it is consumed further down, and the
        // check of the outputs deals with -o -.
        if (arg == "-") {
            error = "spyr reads settings from a file, not from standard input ('-'); for a file named -, write ./-";
            return false;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // "--name=value" for long names; a short one takes its value
            // from the next word alone.
            const std::size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
            // The first '=' divides the word: --set=ShapeNum=2 gives --set and ShapeNum=2. With no
            // '=', or a short name, `eq` is npos and the whole word is the name, so -o=coil.stl is
            // unknown.
            const std::string name = arg.substr(0, eq);
            const OptionSpec* option = FindOption(name);
            if (option == nullptr) {
                error = "unknown option '" + name + "' (see spyr --help)";
                return false;
            }
            std::string value;
            if (option->kind == ArgumentKind::None) {
                if (eq != std::string::npos) {
                    error = name + " takes no value, got '" + arg + "'";
                    return false;
                }
            } else if (eq != std::string::npos) {
                // May be empty: --plugin= passes an empty value on to Apply, which refuses it.
                value = arg.substr(eq + 1);
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like, even with a leading dash, and the
                // loop does not see it again.
                value = argv[++i];
            } else {
                error = name + " needs " + std::string(option->needs);
                return false;
            }
            if (!Apply(*option, value, options, error)) return false;
        } else if (!settingsSeen) {
            options.settingsPath = arg;
            // A flag, not a test for an empty path, since an empty word counts as the settings
            // file too.
            settingsSeen = true;
        } else {
            error = "only one settings file, got '" + options.settingsPath + "' and '" + arg + "'";
            return false;
        }
    }
    // Runs after the loop, so an error in any word is reported before one in an output's name.
    for (const std::string& out : options.outputs) {
        if (out == "-") {
            error = "-o - needs the format written to standard output: -o FORMAT:-, as in -o stl:- (";
            for (const spyr_mesh::OutputFormatSpec& f : spyr_mesh::kOutputFormats) {
                error += std::string(&f == std::begin(spyr_mesh::kOutputFormats) ? "" : ", ") + std::string(f.name);
            }
            error += ")";
            return false;
        }
        if (FormatOf(out) == nullptr) {
            error = "unknown output format '" + out + "' (use";
            for (const spyr_mesh::OutputFormatSpec& f : spyr_mesh::kOutputFormats) {
                // Three formats a, b and c read "use .a, .b or .c"; a table of one takes the first
                // case alone.
                error += &f == std::begin(spyr_mesh::kOutputFormats)     ? " ."
                         : &f == std::end(spyr_mesh::kOutputFormats) - 1 ? " or ."
                                                                         : ", .";
                error += f.name;
            }
            error += ")";
            return false;
        }
    }
    // Standard output holds one thing.
    std::string shown = options.info ? "--info" : "";
    for (const std::string& out : options.outputs) {
        if (!IsStandardOutput(out)) continue;
        // `shown` names what already has standard output: with -o stl:- -o obj:- the second finds
        // "-o stl:-" there and fails. The same format given twice fails as well.
        if (!shown.empty()) {
            error = shown + " and -o " + out + " both write standard output";
            return false;
        }
        shown = "-o " + out;
    }
    return true;
}

}  // namespace spyr_host
