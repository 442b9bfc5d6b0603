// The README's key table and grid list against the library's own: a reader
// of the README learns what the code does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/ARSet.h"
#include "settings/SetupKeys.h"

namespace spyr {
namespace {

// An unreadable README gives an empty string, which the tests below report as zero table rows or a
// missing sentence.
std::string Readme() {
    std::ifstream in(std::string(SPYR_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README sets names as code, while the key table holds them plain, so the marks go before
// cells are compared.
std::string WithoutBackticks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
    return s;
}

// The cells of each row of the first table headed `header`.
std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& header) {
    std::vector<std::vector<std::string>> rows;
    // Without the header the stream is empty, so the caller gets no rows.
    std::istringstream lines(text.substr(text.find(header) == std::string::npos ? text.size() : text.find(header)));
    std::string line;
    std::getline(lines, line);  // header
    std::getline(lines, line);  // rule
    while (std::getline(lines, line) && !line.empty() && line[0] == '|') {
        std::vector<std::string> cells;
        std::size_t at = 1;
        // A cell ends at a space and bar, and the search resumes past both: in "| `CoilAR` | 3 |"
        // the first bar is found at 10, the next search starts at 12, and the cells are "CoilAR"
        // and "3".
        for (std::size_t bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2) {
            std::string cell = line.substr(at, bar - at);
            cells.push_back(WithoutBackticks(cell.substr(cell.find_first_not_of(' '))));
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(KeyTableDocs, ReadmeTableIsTheLibrarysTable) {
    const auto rows = TableRows(Readme(), "| Key | Default | Form | Meaning |");
    // Fatal on a mismatch, because the loop indexes rows by key; README rows must therefore keep
    // the order of kSetupKeys.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSetupKeyCount)) << "one README row per key";
    for (int k = 0; k < kSetupKeyCount; ++k) {
        const SetupKeySpec& key = kSetupKeys[k];
        ASSERT_EQ(rows[k].size(), 4u) << "row " << k;
        EXPECT_EQ(rows[k][0], key.name);
        EXPECT_EQ(rows[k][1], std::to_string(key.defaultValue)) << key.name;
        EXPECT_EQ(rows[k][2], FormName(key.form)) << key.name;
        EXPECT_EQ(rows[k][3], key.help) << key.name;
    }
}

TEST(KeyTableDocs, ReadmeGridListIsArSet) {
    const std::string text = Readme();
    const std::size_t at = text.find("`CoilAR` picks the grid");
    ASSERT_NE(at, std::string::npos);
    // "N → P × R" entries, read with the C library's number scanner.
    std::istringstream sentence(text.substr(at, text.find("\n\n", at) - at));
    int listed = 0;
    // The number stands before its arrow, hence the word kept from the last step. In "6 → 20 ×
    // 30," previous is "6", 20 and 30 are extracted, and the comma is left as the next word.
    for (std::string word, previous; sentence >> word; previous = word) {
        if (word != "\xE2\x86\x92") continue;  // →
        std::int32_t coilAR = 0, nu = 0, nv = 0, wantNu = 0, wantNv = 0;
        ASSERT_TRUE(std::sscanf(previous.c_str(), "%d", &coilAR) == 1) << previous;
        sentence >> wantNu >> word >> wantNv;  // profile points, the multiplication sign, rows
        ARSet(coilAR, nu, nv);
        EXPECT_EQ(nu, wantNu) << coilAR;
        EXPECT_EQ(nv, wantNv) << coilAR;
        ++listed;
    }
    // Without this count, a paragraph with no arrows would pass unchecked.
    EXPECT_EQ(listed, 7) << "the README names all seven grids";
}

}  // namespace
}  // namespace spyr
