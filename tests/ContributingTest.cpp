// CONTRIBUTING.md against the tree: the files its lists name exist, each list
// names every file that names all the keys (or all the output formats), and
// its rooms are the ones the build holds.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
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
    const auto isPathChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '/';
    };
    std::set<std::string> out;
    for (std::size_t open = section.find('`'); open != std::string::npos;) {
        const std::size_t close = section.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string name = section.substr(open + 1, close - open - 1);
        open = section.find('`', close + 1);
        bool plain = !name.empty() && name[0] != '.' && name[0] != '-' && name[0] != '/';
        for (const char c : name) plain = plain && isPathChar(c);
        const std::size_t dot = name.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot + 1 < name.size() &&
                                  std::islower(static_cast<unsigned char>(name[dot + 1]));
        if (plain && (name.find('/') != std::string::npos || hasExtension || name == "Makefile")) out.insert(name);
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
    const std::vector<std::string> formats = {"obj", "stl", "ply", "svg", "3mf"};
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
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) {
        // "| `room/` | ...": the first cell's first room.
        if (line.rfind("| `", 0) != 0) continue;
        const std::size_t end = line.find("/`");
        if (end == std::string::npos) continue;
        const std::string room = line.substr(3, end - 3);
        documented.insert(room);
        EXPECT_TRUE(fs::is_directory(kRoot / room)) << room;
    }
    int calls = 0;
    for (const std::string& file : TreeFiles()) {
        if (fs::path(file).filename() != "CMakeLists.txt") continue;
        // spyr_room(<target> <room> ...)
        std::istringstream cmake(ReadText(kRoot / file));
        for (std::string line; std::getline(cmake, line);) {
            const std::size_t call = line.find("spyr_room(");
            if (call == std::string::npos) continue;
            std::istringstream words(line.substr(call + 10));
            std::string target, room;
            words >> target >> room;
            room = room.substr(0, room.find(')'));
            ++calls;
            EXPECT_TRUE(documented.count(room)) << file << " holds the room " << room << ", not in the table";
        }
    }
    EXPECT_GE(calls, 7);
}

}  // namespace
}  // namespace spyr
