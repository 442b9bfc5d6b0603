/*
 * Builds the --help text from the manual's tables, along with the option and key texts that the
 * man page uses too. HelpText passes headings and texts to Wrap, which sets a heading at the left
 * and its text in an indented column. Nothing is kept between calls.
 */
#include "host/Manual.h"

#include <iterator>

#include "settings/KeyCaptions.h"
#include "settings/SetupKeys.h"

namespace spyr_host {

namespace {

constexpr std::size_t kWidth = 79;
// A heading of up to 22 columns shares its line with the text; a longer one stands above it.
constexpr std::size_t kTextColumn = 23;

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t Columns(std::string_view s) {
    // Continuation bytes have the form 10xxxxxx, so é counts once. A double-width or combining
    // character counts as one column too.
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// `text` in lines of at most kWidth columns, the first after `first` (which
// fills `indent` columns or more), the rest indented by `indent`.
std::string Wrap(std::string first, std::string_view text, std::size_t indent) {
    std::string out;
    std::string line = std::move(first);
    // The 1 keeps at least one space between heading and text.
    if (!line.empty() && Columns(line) + 1 > indent) {
        out += line + "\n";
        line.clear();
    }
    // resize counts bytes, so the bytes that take no column are added back: 10 bytes in 9 columns
    // with an indent of 23 grow to 24 bytes. The check above leaves the line narrower than
    // `indent` or empty, so the subtraction cannot wrap around.
    line.resize(line.size() + indent - Columns(line), ' ');
    bool lineHasWord = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        // Only a line that already holds a word is broken. A word too long for the column overruns
        // it instead of leaving a blank line before it.
        if (lineHasWord && Columns(line) + 1 + Columns(word) > kWidth) {
            out += line + "\n";
            line.assign(indent, ' ');
            lineHasWord = false;
        }
        if (lineHasWord) line += ' ';
        line += word;
        lineHasWord = true;
        at = end + 1;
    }
    return out + line + "\n";
}

}  // namespace

std::string Synopsis() {
    std::string s = "spyr [" + std::string(kSettingsArgument) + "]";
    for (const OptionSpec& o : kOptions) {
        if (!o.inSynopsis) continue;
        s += " [";
        s += o.shortName.empty() ? o.longName : o.shortName;
        if (!o.argument.empty()) s += " " + std::string(o.argument);
        s += o.repeatable ? "]..." : "]";
    }
    return s;
}

std::string OptionHeading(const OptionSpec& option) {
    std::string s;
    if (!option.shortName.empty()) s = std::string(option.shortName) + ", ";
    s += option.longName;
    if (!option.argument.empty()) s += " " + std::string(option.argument);
    return s;
}

std::string OptionText(const OptionSpec& option) {
    std::string s(option.text);
    if (option.kind == ArgumentKind::OutputFile) {
        // The formats continue the option's own sentence, with a comma after each but the last, so
        // a format added to the table shows up here by itself.
        for (const spyr_mesh::OutputFormatSpec& f : spyr_mesh::kOutputFormats) {
            s += " ." + std::string(f.name) + " (" + std::string(f.what) + ")";
            s += &f == std::end(spyr_mesh::kOutputFormats) - 1 ? "" : ",";
        }
    }
    return s;
}

// `key` indexes the table unchecked: it must be from 0 to kSetupKeyCount - 1.
std::string KeyWithDefault(int key) {
    const spyr::SetupKeySpec& k = spyr::kSetupKeys[key];
    return std::string(k.name) + "=" + std::to_string(k.defaultValue);
}

std::string KeyText(spyr::SetupKey key) {
    return std::string(spyr::FormName(spyr::kSetupKeys[key].form)) + ": " + std::string(spyr::CaptionOf(key).help);
}

std::string HelpText() {
    std::string out = "usage: " + Synopsis() + "\n\n" + Wrap("", kDescription[0], 0) + "\n";
    out += Wrap("  " + std::string(kSettingsArgument), kSettingsText, kTextColumn);
    for (const OptionSpec& o : kOptions) out += Wrap("  " + OptionHeading(o), OptionText(o), kTextColumn);
    out += "\n" + Wrap("", kOptionForms, 0);

    out += "\n" + Wrap("", kKeysIntro, 0);
    // The index is also cast to SetupKey, so the table's rows must stand in the enum's order.
    for (int key = 0; key < spyr::kSetupKeyCount; ++key) {
        out += Wrap("  " + KeyWithDefault(key), KeyText(static_cast<spyr::SetupKey>(key)), kTextColumn);
    }

    out += "\nExit status:\n";
    // Two spaces and a one-digit status take 3 columns, so an indent of 5 leaves two spaces before
    // the text.
    for (const ExitStatusDoc& e : kExitStatusDocs) out += Wrap("  " + std::to_string(e.status), e.text, 5);

    out += "\nExamples:\n";
    // The command is not wrapped, so it stays one line that can be copied into a shell.
    for (const ExampleDoc& e : kExampleDocs) out += "  " + std::string(e.command) + "\n" + Wrap("", e.text, 6);
    return out;
}

}  // namespace spyr_host
