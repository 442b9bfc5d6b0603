/*
 * Renders the manual's tables as one roff page. Words from the tables go through RoffText first,
 * and only then do the helpers here put font changes and macros around them, so the markup itself
 * is not escaped. ManPage appends the sections in order, and each piece ends in a newline because
 * a roff macro has to begin a line.
 */
#include "host/ManPage.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "host/Manual.h"
#include "settings/SetupKeys.h"

namespace spyr_host {

namespace {

// Ends by switching to roman, not to the font before it, so results can be joined but not nested.
std::string Bold(std::string_view s) { return "\\fB" + RoffText(s) + "\\fR"; }
std::string Italic(std::string_view s) { return "\\fI" + RoffText(s) + "\\fR"; }

std::string Heading(const OptionSpec& o) {
    std::string s;
    if (!o.shortName.empty()) s = Bold(o.shortName) + ", ";
    s += Bold(o.longName);
    if (!o.argument.empty()) s += " " + Italic(o.argument);
    return s;
}

// The .B macro sets only its own line in bold. The bracketed parts follow on lines that begin with
// [, which roff does not take for a request.
std::string SynopsisLine() {
    std::string s = ".B spyr\n[" + Italic(kSettingsArgument) + "]";
    for (const OptionSpec& o : kOptions) {
        if (!o.inSynopsis) continue;
        s += "\n[" + Bold(o.shortName.empty() ? o.longName : o.shortName);
        if (!o.argument.empty()) s += " " + Italic(o.argument);
        s += o.repeatable ? "]\\&..." : "]";
    }
    return s + "\n";
}

// Running text in roff, in input lines of at most 80 bytes (a longer word
// on a line of its own).
std::string RoffLines(std::string_view text) {
    // Counts bytes after escaping: an é takes the eight of \[u00E9].
    constexpr std::size_t kWidth = 80;
    std::string out, line;
    // The last word leaves `at` at size + 1, which ends the loop. An empty text still makes one
    // pass, with an empty word, and gives a bare newline.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        // Each word escaped as if it began a line, where it may end up.
        const std::string word = RoffText(text.substr(at, end - at));
        // The 1 is the space between: a line of 75 bytes and a word of 5 would make 81, so the
        // word starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line + "\n";
}

// .TP takes the next input line as its tag, so `tag` must be a single line of finished roff, while
// `text` is plain and is escaped here.
std::string Item(const std::string& tag, std::string_view text) { return ".TP\n" + tag + "\n" + RoffLines(text); }

}  // namespace

std::string RoffText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool lineStart = out.empty() || out.back() == '\n';
        if (c < 0x80) {
            // A dash counts as an option's at a word's start or after another dash: --scale
            // becomes \-\-scale, while plug-in keeps its plain hyphen.
            const bool wordStart =
                i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '[' || text[i - 1] == '(';
            if (c == '\\')
                out += "\\e";
            else if (c == '-' && wordStart)
                out += "\\-";
            else if ((c == '.' || c == '\'') && lineStart)
                out += std::string("\\&") + static_cast<char>(c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The manual's text is valid UTF-8: it is compiled in.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // The shift leaves the lead byte's payload bits: for é (C3 A9) the mask is 0x1F, which
        // gives 3, and 3 << 6 | 0x29 is 0xE9.
        std::uint32_t cp = c & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        char buf[16];
        // Four digits at least, as roff's \[uXXXX] form needs, and five or six above U+FFFF.
        std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(cp));
        out += buf;
        i += length;
    }
    return out;
}

std::string ManPage(std::string_view version, std::string_view date, const InstalledPaths& paths) {
    std::string out = ".\\\" Made from spyr's manual and the plug-in's key table; edit those.\n";
    // Both values stand unescaped inside quotes, so neither may hold a double quote.
    out += ".TH SPYR 1 \"" + std::string(date) + "\" \"spyr " + std::string(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\nspyr \\- " + RoffText(kSummary) + "\n";
    out += ".SH SYNOPSIS\n" + SynopsisLine();

    out += ".SH DESCRIPTION\n";
    for (const std::string_view& p : kDescription) {
        // `p` refers to the array's own element, so its address tells the last paragraph, which
        // needs no .PP before the next heading.
        out += RoffLines(p) + (&p == std::end(kDescription) - 1 ? "" : ".PP\n");
    }

    out += ".SH OPTIONS\n" + Item(Italic(kSettingsArgument), kSettingsText);
    for (const OptionSpec& o : kOptions) out += Item(Heading(o), OptionText(o));
    // .PP ends the indentation of the last .TP item.
    out += ".PP\n" + RoffLines(kOptionForms);

    out += ".SH SETTINGS\n" + RoffLines(kKeysIntro);
    for (int key = 0; key < spyr::kSetupKeyCount; ++key) {
        const spyr::SetupKeySpec& k = spyr::kSetupKeys[key];
        out += Item(Bold(k.name) + "=" + std::to_string(k.defaultValue), KeyText(static_cast<spyr::SetupKey>(key)));
    }

    out += ".SH \"EXIT STATUS\"\n";
    for (const ExitStatusDoc& e : kExitStatusDocs) out += Item(".B " + std::to_string(e.status), e.text);

    out += ".SH FILES\n";
    out += Item(Italic(paths.plugin),
                "the plug-in spyr loads without --plugin; one beside spyr comes first, as in a build tree");
    out += Item(Italic(paths.designerPage),
                "the coil designer, where it was built: open it in a web browser, straight from disk");

    out += ".SH EXAMPLES\n";
    for (const ExampleDoc& e : kExampleDocs) out += Item(Bold(e.command), e.text);
    return out;
}

}  // namespace spyr_host
