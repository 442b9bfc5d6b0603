// CONTRIBUTING.md against the tree: the files its lists name exist, each list
// names every file that names all the keys (or all the output formats), and
// its rooms are the ones the build holds.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/SetupKeys.h"

namespace spyr {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = SPYR_SOURCE_DIR;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a "### heading" section, up to the next heading.
std::string Section(const std::string& text, const std::string& heading) {
    const std::size_t start = text.find("\n### " + heading + "\n");
    if (start == std::string::npos) return "";
    const std::size_t body = start + heading.size() + 6;
    const std::size_t end = text.find("\n#", body);
    return text.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

// What a section names in backticks that is a file or folder of the tree: a
// path with a '/', or a name with an extension, or the Makefile.
std::set<std::string> NamedPaths(const std::string& section) {
    static const std::regex quoted("`([^`]+)`");
    static const std::regex path(R"([A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]*)+|[A-Za-z0-9_-]+\.[a-z]+|Makefile)");
    std::set<std::string> out;
    for (std::sregex_iterator it(section.begin(), section.end(), quoted), end; it != end; ++it) {
        const std::string name = (*it)[1];
        if (std::regex_match(name, path)) out.insert(name);
    }
    return out;
}

// The tree's own files, as paths from the root: no build output, packages
// from npm, git's files or fuzzer inputs (any bytes at all).
std::vector<std::string> TreeFiles() {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), kRoot).generic_string();
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            const bool top = relative.find('/') == std::string::npos;
            if (name[0] == '.' || name == "node_modules" || name == "__pycache__" ||
                (top && (name.rfind("build", 0) == 0 || name == "out")) || relative == "fuzz/corpus" ||
                relative == "fuzz/regressions") {
                it.disable_recursion_pending();
            }
        } else if (it->is_regular_file() && it->file_size() < (1u << 20)) {
            files.push_back(relative);
        }
    }
    return files;
}

bool NamesWord(const std::string& text, const std::string& word) {
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && isWordChar(text[at - 1]);
        const bool after = at + word.size() < text.size() && isWordChar(text[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::string& Contributing() {
    static const std::string text = ReadText(kRoot / "CONTRIBUTING.md");
    return text;
}

TEST(Contributing, EveryFileItNamesExists) {
    ASSERT_FALSE(Contributing().empty());
    for (const char* heading : {"A new key", "A new output format", "A new host"}) {
        const std::set<std::string> named = NamedPaths(Section(Contributing(), heading));
        EXPECT_GE(named.size(), 5u) << heading;
        for (const std::string& path : named) EXPECT_TRUE(fs::exists(kRoot / path)) << heading << ": " << path;
    }
}

// A file that names every key or every format lists them, and a new one
// belongs in it too: each such file must be in the list.
TEST(Contributing, ListsNameEveryFileThatListsThemAll) {
    std::vector<std::string> keys;
    for (const SetupKeySpec& key : kSetupKeys) keys.emplace_back(key.name);
    const std::vector<std::string> formats = {"obj", "stl", "ply", "svg"};
    struct Case {
        const char* heading;
        const std::vector<std::string>& words;
        bool anyCase;
    };
    for (const Case& c : {Case{"A new key", keys, false}, Case{"A new output format", formats, true}}) {
        const std::set<std::string> named = NamedPaths(Section(Contributing(), c.heading));
        int found = 0;
        for (const std::string& file : TreeFiles()) {
            if (file == "CONTRIBUTING.md" || file == "tests/ContributingTest.cpp") continue;
            const std::string text = c.anyCase ? Lower(ReadText(kRoot / file)) : ReadText(kRoot / file);
            bool all = true;
            for (const std::string& word : c.words) all = all && NamesWord(text, word);
            if (!all) continue;
            ++found;
            EXPECT_TRUE(named.count(file)) << file << " names every one; \"" << c.heading << "\" should list it";
        }
        // The search itself works: the key table and spyr's options name them all.
        EXPECT_GE(found, 3) << c.heading;
    }
}

// The rooms table has a row for each room the build holds (each folder given
// to spyr_room in a CMake file), and each row is a folder.
TEST(Contributing, RoomsAreTheBuilds) {
    const std::string& text = Contributing();
    const std::size_t table = text.find("| Room |");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = text.substr(table, text.find("\n\n", table) - table);
    std::set<std::string> documented;
    static const std::regex rowRoom(R"(\n\| `([a-z]+)/`)");
    for (std::sregex_iterator it(rows.begin(), rows.end(), rowRoom), end; it != end; ++it) {
        documented.insert((*it)[1]);
        EXPECT_TRUE(fs::is_directory(kRoot / (*it)[1].str())) << (*it)[1];
    }
    static const std::regex roomCall(R"(spyr_room\(\s*\w+\s+([a-z]+))");
    int calls = 0;
    for (const std::string& file : TreeFiles()) {
        if (fs::path(file).filename() != "CMakeLists.txt") continue;
        const std::string cmake = ReadText(kRoot / file);
        for (std::sregex_iterator it(cmake.begin(), cmake.end(), roomCall), end; it != end; ++it, ++calls) {
            EXPECT_TRUE(documented.count((*it)[1])) << file << " holds the room " << (*it)[1] << ", not in the table";
        }
    }
    EXPECT_GE(calls, 7);
}

}  // namespace
}  // namespace spyr
