// The docs against the code: the README's key table and grid list are the
// library's own, and every link in the README and docs/ leads somewhere.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/ARSet.h"
#include "settings/KeyCaptions.h"
#include "settings/SetupKeys.h"

namespace spyr {
namespace {

// Checks the Markdown documents under SPYR_SOURCE_DIR against the code, working on plain text line
// by line. The helpers turn a document into heading anchors or table cells, and the tests compare
// those with the setup key table, with ARSet and with the files on disk. ReadText gives an empty
// string for a file it can't open, so the tests assert on counts or on non-empty text: otherwise a
// loop over nothing would pass.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Readme() { return ReadText(std::string(SPYR_SOURCE_DIR) + "/README.md"); }

// The anchor a heading gets: lower case, blanks to hyphens, punctuation
// dropped but for '-' and '_'.
std::string Anchor(const std::string& heading) {
    std::string out;
    for (const char c : heading) {
        // The character functions need a value in the unsigned char range; a plain char holding a
        // UTF-8 byte may be negative. Bytes from 0x80 up are kept as they are, so a multi-byte
        // letter survives whole.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            out += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            out += '-';
        else if (c == '-' || c == '_' || u >= 0x80)
            out += c;
    }
    return out;
}

// The anchors of a Markdown file's headings, outside code blocks.
std::vector<std::string> Anchors(const std::string& text) {
    std::vector<std::string> anchors;
    std::istringstream lines(text);
    bool code = false;
    for (std::string line; std::getline(lines, line);) {
        // A fence line flips the state and is no heading itself. Without this, a "# comment" in a
        // shell example would count as a heading.
        if (line.rfind("```", 0) == 0) code = !code;
        if (code || line.empty() || line[0] != '#') continue;
        const std::size_t start = line.find_first_not_of('#');
        // The run of '#' must be followed by a blank: "## Build it" has start 2 and gives
        // "build-it", while "#tag" and a line of '#' alone give nothing.
        if (start != std::string::npos && line[start] == ' ') anchors.push_back(Anchor(line.substr(start + 1)));
    }
    return anchors;
}

std::string WithoutBackticks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
    return s;
}

// The cells of each row of the first table headed `header`.
std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& header) {
    std::vector<std::vector<std::string>> rows;
    // A missing header starts the stream at the end of the text, so the result is no rows and the
    // caller's count check fails.
    std::istringstream lines(text.substr(text.find(header) == std::string::npos ? text.size() : text.find(header)));
    std::string line;
    std::getline(lines, line);  // header
    std::getline(lines, line);  // rule
    while (std::getline(lines, line) && !line.empty() && line[0] == '|') {
        std::vector<std::string> cells;
        std::size_t at = 1;
        // Starts past the leading bar and ends each cell at a blank plus bar. In "| a | 5 |" the
        // bars are found at 3 and 7, giving " a" and " 5", whose leading blanks are then cut.
        for (std::size_t bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2) {
            std::string cell = line.substr(at, bar - at);
            cells.push_back(WithoutBackticks(cell.substr(cell.find_first_not_of(' '))));
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(Docs, ReadmeTableIsTheLibrarysTable) {
    const auto rows = TableRows(Readme(), "| Key | Default | Form | Meaning |");
    // Must stop the test on a mismatch, since the loop indexes rows by key number. Row k is held
    // against key k, so the table's order counts too.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSetupKeyCount)) << "one README row per key";
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const SetupKeySpec& key = kSetupKeys[k];
        ASSERT_EQ(rows[k].size(), 4u) << "row " << k;
        EXPECT_EQ(rows[k][0], key.name);
        EXPECT_EQ(rows[k][1], std::to_string(key.defaultValue)) << key.name;
        EXPECT_EQ(rows[k][2], FormName(key.form)) << key.name;
        // TableRows has removed the backticks, so the README may mark up words that the help text
        // has plain.
        EXPECT_EQ(rows[k][3], CaptionOf(static_cast<SetupKey>(k)).help) << key.name;
    }
}

TEST(Docs, ReadmeGridListIsArSet) {
    const std::string text = Readme();
    const std::size_t at = text.find("`CoilAR` picks the grid");
    ASSERT_NE(at, std::string::npos);
    // "N → P × R" entries, read with the C library's number scanner.
    std::istringstream sentence(text.substr(at, text.find("\n\n", at) - at));
    int listed = 0;
    // Keeps the word before the current one, because the CoilAR number stands in front of the
    // arrow.
    for (std::string word, previous; sentence >> word; previous = word) {
        if (word != "\xE2\x86\x92") continue;  // →
        std::int32_t coilAR = 0, nu = 0, nv = 0, wantNu = 0, wantNv = 0;
        ASSERT_TRUE(std::sscanf(previous.c_str(), "%d", &coilAR) == 1) << previous;
        // Reading an integer stops at the first non-digit, so in "33 × 33," the comma is left over
        // as the next word and does no harm.
        sentence >> wantNu >> word >> wantNv;  // profile points, the multiplication sign, rows
        ARSet(coilAR, nu, nv);
        EXPECT_EQ(nu, wantNu) << coilAR;
        EXPECT_EQ(nv, wantNv) << coilAR;
        ++listed;
    }
    EXPECT_EQ(listed, 7) << "the README names all seven grids";
}

TEST(Docs, EveryLinkLeadsSomewhere) {
    const std::string root = SPYR_SOURCE_DIR;
    const char* const documents[] = {"README.md",           "CHANGELOG.md",  "docs/host.md",    "docs/testing.md",
                                     "docs/performance.md", "docs/macos.md", "docs/windows.md", "docs/cli.md"};
    int links = 0;
    for (const char* document : documents) {
        const std::string text = ReadText(root + "/" + document);
        ASSERT_FALSE(text.empty()) << document;
        // Relative links start from the document's own directory.
        const std::string dir = std::string(document).find('/') == std::string::npos ? root : root + "/docs";
        bool code = false;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("```", 0) == 0) code = !code;
            if (code) continue;
            for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
                // The target runs to the first ')' on the same line; a link broken across lines
                // fails here.
                const std::size_t end = line.find(')', at);
                ASSERT_NE(end, std::string::npos) << document << ": " << line;
                const std::string target = line.substr(at + 2, end - at - 2);
                if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) continue;
                ++links;
                const std::size_t hash = target.find('#');
                const std::string file = target.substr(0, hash);
                // A target such as "#build" has no file part and points into the document itself.
                const std::string path = file.empty() ? root + "/" + document : dir + "/" + file;
                EXPECT_EQ(::access(path.c_str(), F_OK), 0) << document << " links to a missing " << target;
                if (hash != std::string::npos) {
                    const std::vector<std::string> anchors = Anchors(ReadText(path));
                    EXPECT_NE(std::find(anchors.begin(), anchors.end(), target.substr(hash + 1)), anchors.end())
                        << document << " links to a missing heading " << target;
                }
            }
        }
    }
    // Guards against a search that matches nothing and so reports no broken link. Web links are
    // not in the count.
    EXPECT_GT(links, 10) << "the documents' links were found";
}

}  // namespace
}  // namespace spyr
