/*
 * Builds a completion script by replacing each @NAME@ in a template with a list of words.
 * CompletionScript scans the template, asks Words for each name's text and copies the stretches
 * between. Words draws mostly on the option, key and format tables, so a new row there reaches the
 * script without a change here.
 */
#include "host/Completion.h"

#include <cctype>

#include "host/Options.h"
#include "settings/SetupKeys.h"

namespace spyr_host {

namespace {

// The spellings of the options whose argument is `kind`, as a case pattern.
std::string Spellings(ArgumentKind kind) {
    std::string s;
    for (const OptionSpec& o : kOptions) {
        if (o.kind != kind) continue;
        for (std::string_view name : {o.shortName, o.longName}) {
            // An option may lack one of its forms; adding the empty name would put an empty
            // alternative into the pattern.
            if (name.empty()) continue;
            s += (s.empty() ? "" : "|") + std::string(name);
        }
    }
    return s;
}

std::string Words(std::string_view name, std::string_view pluginExtension) {
    if (name == "OPTIONS") {
        std::string s;
        for (const OptionSpec& o : kOptions) {
            s += (s.empty() ? "" : " ") + std::string(o.longName);
            if (!o.shortName.empty()) s += " " + std::string(o.shortName);
        }
        return s;
    }
    if (name == "KEYS") {
        std::string s;
        for (const spyr::SetupKeySpec& k : spyr::kSetupKeys) s += (s.empty() ? "" : " ") + std::string(k.name);
        return s;
    }
    // Joined with | for a case pattern, where the two lists above use spaces for a word list.
    if (name == "EXTENSIONS") {
        std::string s;
        for (const spyr_mesh::OutputFormatSpec& f : spyr_mesh::kOutputFormats)
            s += (s.empty() ? "" : "|") + std::string(f.name);
        return s;
    }
    if (name == "PLUGIN_EXTENSION") return std::string(pluginExtension);
    if (name == "KEY_OPTIONS") return Spellings(ArgumentKind::KeyAssignment);
    if (name == "OUTPUT_OPTIONS") return Spellings(ArgumentKind::OutputFile);
    if (name == "PLUGIN_OPTIONS") return Spellings(ArgumentKind::PluginFile);
    if (name == "NUMBER_OPTIONS") return Spellings(ArgumentKind::Number);
    // An unknown name gives the same empty string as an empty list, and the caller reports both as
    // an error.
    return {};
}

}  // namespace

bool CompletionScript(std::string_view templ, std::string_view pluginExtension, std::string& script,
                      std::string& error) {
    script.clear();
    // The first template byte not yet copied; it moves only when a name is replaced.
    std::size_t at = 0;
    for (std::size_t open = templ.find('@'); open != std::string_view::npos; open = templ.find('@', open + 1)) {
        // A name is upper-case letters and underscores; any other @ is bash's.
        std::size_t close = open + 1;
        // The cast is needed because isupper is undefined for a negative char, which a non-ASCII
        // byte can be.
        while (close < templ.size() &&
               (std::isupper(static_cast<unsigned char>(templ[close])) || templ[close] == '_')) {
            ++close;
        }
        // Such an @ is copied later with the text around it. The search resumes one byte on, so in
        // "@x@KEYS@" the first @ is skipped and the second opens KEYS.
        if (close == open + 1 || close == templ.size() || templ[close] != '@') continue;
        const std::string_view name = templ.substr(open + 1, close - open - 1);
        const std::string words = Words(name, pluginExtension);
        // An empty list would leave a case pattern or a word list empty.
        if (words.empty()) {
            // The script keeps the text built so far, so a caller must go by the return value.
            error = "the completion template names @" + std::string(name) + "@, which has no words";
            return false;
        }
        script.append(templ.substr(at, open - at));
        script += words;
        at = close + 1;
        // The closing @ is spent: the next search starts after it, so it cannot open another name.
        open = close;
    }
    script.append(templ.substr(at));
    return true;
}

}  // namespace spyr_host
