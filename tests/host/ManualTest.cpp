// spyr's manual against its parser, and its renderings: the --help text,
// roff for the man page, the completion template.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Completion.h"
#include "host/ManPage.h"
#include "host/Manual.h"
#include "host/Options.h"
#include "settings/KeyCaptions.h"
#include "settings/SetupKeys.h"

namespace spyr_host {
namespace {

// A value of each argument kind that the parser takes.
std::string SampleArgument(ArgumentKind kind) {
    // With no default case, a compiler that checks switches over enums can point out a kind added
    // later.
    switch (kind) {
        case ArgumentKind::KeyAssignment: return "CoilAR=1";
        case ArgumentKind::OutputFile: return "coil.stl";
        case ArgumentKind::Number: return "10";
        case ArgumentKind::PluginFile: return "libOther.so";
        case ArgumentKind::None: break;
    }
    return "";
}

// Taken by value because argv needs writable characters. The pointers lead into the strings of
// args, which therefore has to stay unchanged until ParseOptions returns.
bool Parses(std::vector<std::string> args) {
    // The program's name goes in before the pointers are taken, since inserting moves the strings.
    args.insert(args.begin(), "spyr");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    Options options;
    std::string error;
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(Manual, EveryDocumentedSpellingParsesWithItsArgument) {
    for (const OptionSpec& o : kOptions) {
        // Short and long spellings are tried one at a time, each in a fresh command line, as in
        // "spyr -o coil.stl" and then "spyr --output coil.stl". An option that lacks one of them
        // leaves it empty, and the loop passes over it.
        for (std::string_view name : {o.shortName, o.longName}) {
            if (name.empty()) continue;
            std::vector<std::string> args{std::string(name)};
            if (o.kind != ArgumentKind::None) {
                EXPECT_FALSE(o.argument.empty()) << name;
                args.push_back(SampleArgument(o.kind));
                // The argument is required: the option alone is a usage error.
                EXPECT_FALSE(Parses({std::string(name)})) << name << " without its argument";
            }
            EXPECT_TRUE(Parses(args)) << name;
        }
    }
}

// The words of `text`, whitespace collapsed.
std::string Words(std::string_view text) {
    // Splitting on whitespace and joining with single spaces undoes wrapping and indentation: "a
    // b", a line break and "  c" become "a b c". A text can then be found in the help wherever its
    // lines were broken.
    std::istringstream in{std::string(text)};
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(Manual, HelpTextKeepsEveryWordWithinEightyColumns) {
    const std::string help = HelpText();
    const std::string words = Words(help);
    std::vector<std::string> texts{std::string(kDescription[0]), std::string(kSettingsText), std::string(kOptionForms),
                                   std::string(kKeysIntro)};
    // These come from the same tables the parser test and the man page's options rest on, so an
    // entry added to one is looked for in the help without a change here.
    for (const OptionSpec& o : kOptions) texts.push_back(OptionText(o));
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) texts.push_back(KeyText(static_cast<spyr::SetupKey>(k)));
    for (const ExitStatusDoc& e : kExitStatusDocs) texts.push_back(std::string(e.text));
    // Command and text are joined by one space, so the help has to show them next to each other,
    // with only whitespace between.
    for (const ExampleDoc& e : kExampleDocs) texts.push_back(std::string(e.command) + " " + std::string(e.text));
    for (const std::string& t : texts) EXPECT_NE(words.find(Words(t)), std::string::npos) << t;

    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::size_t columns = 0;
        // Counts characters, not bytes: in UTF-8 every byte after a character's first has the form
        // 10xxxxxx and is left out. The two bytes of "×", C3 97, count as one column.
        for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // The synopsis is one line, as a usage line is.
        if (line.rfind("usage: ", 0) != 0) {
            EXPECT_LE(columns, 79u) << line;
        }
    }
}

// C++ doubles each backslash, so "\\-" is roff's \-. A hyphen that starts an option is escaped
// while one inside a word stays; a leading dot or quote gets \& in front, and a character beyond
// ASCII becomes its code point.
TEST(Manual, RoffTextEscapes) {
    const struct {
        const char* text;
        const char* roff;
    } cases[] = {
        {"--set KEY", "\\-\\-set KEY"},
        {"(-o FILE)", "(\\-o FILE)"},
        {"all-or-nothing 32-bit", "all-or-nothing 32-bit"},
        {"a\\b", "a\\eb"},
        {".TH", "\\&.TH"},
        {"'quoted", "\\&'quoted"},
        {"x.y", "x.y"},
        {"33 × 33", "33 \\[u00D7] 33"},
        {"−1 turns", "\\[u2212]1 turns"},
        {"45 → 4.5", "45 \\[u2192] 4.5"},
        {"é", "\\[u00E9]"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
}

// Only the known names between two @ signs are replaced. The @ before a parenthesis is the shell's
// own pattern syntax and has to survive, as do the lone ones in "a@b user@HOST".
TEST(Manual, CompletionTemplateFillsItsWordLists) {
    std::string script, error;
    ASSERT_TRUE(
        CompletionScript("case $prev in @KEY_OPTIONS@) compgen -W '@KEYS@';; @OUTPUT_OPTIONS@) "
                         "_filedir '@(@EXTENSIONS@)';; @PLUGIN_OPTIONS@) _filedir '@PLUGIN_EXTENSION@';; esac "
                         "a@b user@HOST",
                         "so", script, error))
        << error;
    std::string keys;
    // The key names follow the table, while the option spellings and file extensions below are
    // written out, so a new output format has to be added there by hand.
    for (const spyr::SetupKeySpec& k : spyr::kSetupKeys) keys += (keys.empty() ? "" : " ") + std::string(k.name);
    EXPECT_EQ(script, "case $prev in --set) compgen -W '" + keys +
                          "';; -o|--output) _filedir '@(obj|stl|ply|svg|3mf)';; --plugin) _filedir 'so';; esac "
                          "a@b user@HOST");
}

TEST(Manual, CompletionTemplateRejectsAnUnknownList) {
    std::string script, error;
    EXPECT_FALSE(CompletionScript("words '@KEY@'", "so", script, error));
    // The message has to quote the list it did not know, so that a misspelt template can be put
    // right.
    EXPECT_NE(error.find("@KEY@"), std::string::npos) << error;
}

TEST(Manual, ManPageNamesItsReleaseAndTheInstalledFiles) {
    const std::string page =
        ManPage("9.8.7", "2031-02-03", {"/opt/x/lib/spyr/libSpyr.so", "/opt/x/share/spyr/page.html"});
    EXPECT_EQ(page.find(".TH SPYR 1 \"2031-02-03\" \"spyr 9.8.7\""), page.find(".TH"));
    EXPECT_NE(page.find("\\fI/opt/x/lib/spyr/libSpyr.so\\fR"), std::string::npos);
    EXPECT_NE(page.find("\\fI/opt/x/share/spyr/page.html\\fR"), std::string::npos);
    // Name, escaped dash and summary is the form from which man page indexes such as whatis take
    // their entry.
    EXPECT_NE(page.find(".SH NAME\nspyr \\- "), std::string::npos);
}

// Every line is one of the page's requests or text that roff shows as it
// is (a text line that began with '.' or '\'' would be taken for a request
// and vanish), in at most 80 bytes.
TEST(Manual, ManPageLinesAreRequestsOrTextOfEightyBytes) {
    const std::string page = ManPage("1.2.3", "2031-02-03", {"/usr/lib/spyr/libSpyr.so", "/usr/share/spyr/p.html"});
    // Requests that take arguments carry their space, so that ".B " does not let through a longer
    // name beginning with .B. A request newly used by the page has to be listed here.
    const std::vector<std::string> requests{".\\\"", ".TH ", ".SH ", ".TP", ".PP", ".B "};
    std::istringstream lines(page);
    int text = 0;
    for (std::string line; std::getline(lines, line);) {
        // Bytes of the source, so an escape such as \[u00D7] counts with its full eight.
        EXPECT_LE(line.size(), 80u) << line;
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) {
            ++text;
            continue;
        }
        bool known = false;
        for (const std::string& r : requests) known = known || line.rfind(r, 0) == 0 || line == r;
        EXPECT_TRUE(known) << line;
    }
    // A page that came out empty would pass the loop without a single check; this asks for real
    // text.
    EXPECT_GT(text, 50);
}

// A file that cannot be opened gives an empty string, on which the searches of the caller fail.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// docs/cli.md's usage line is the synopsis, and its option table names each
// spelling the parser takes and no other.
TEST(Manual, TheCliPageShowsTheUsageLineAndEveryOption) {
    const std::string readme = ReadText(std::string(SPYR_SOURCE_DIR) + "/docs/cli.md");
    // The line breaks on both sides make the synopsis a whole line of the page, not a part of a
    // longer one.
    EXPECT_NE(readme.find("\n" + Synopsis() + "\n"), std::string::npos) << Synopsis();

    const std::size_t table = readme.find("| Option | Meaning |");
    ASSERT_NE(table, std::string::npos);
    std::vector<std::string> listed;  // the first word of each `...` in the first column
    std::istringstream lines(readme.substr(table));
    // The table ends at the first line that is empty or does not begin with a bar.
    for (std::string line; std::getline(lines, line) && !line.empty() && line[0] == '|';) {
        // For "| `-o FILE` | out |" the search finds position 11, and the 11 characters from
        // position 1 are " `-o FILE` ", the first column without its bars.
        const std::string cell = line.substr(1, line.find(" |", 1));
        // Each step goes from an opening backtick past its closing one to the next opening one, so
        // the backticks in a cell have to come in pairs.
        for (std::size_t at = cell.find('`'); at != std::string::npos;
             at = cell.find('`', cell.find('`', at + 1) + 1)) {
            const std::string code = cell.substr(at + 1, cell.find('`', at + 1) - at - 1);
            // "-o FILE" is listed as "-o"; with no space, find gives npos and the whole word is
            // kept. Code that does not begin with a dash is no option.
            if (code[0] == '-') listed.push_back(code.substr(0, code.find(' ')));
        }
    }
    std::vector<std::string> spellings{std::string(kEndOfOptions)};
    for (const OptionSpec& o : kOptions) {
        for (std::string_view name : {o.shortName, o.longName}) {
            if (!name.empty()) spellings.emplace_back(name);
        }
    }
    // Sorting makes the table's order irrelevant, but a spelling listed twice still fails, as it
    // would not if these were sets.
    std::sort(listed.begin(), listed.end());
    std::sort(spellings.begin(), spellings.end());
    EXPECT_EQ(listed, spellings);
}

}  // namespace
}  // namespace spyr_host
