// Writes spyr's man page and bash completion at build time, from the same
// manual that spyr --help prints.
//   spyr_manual_files MAN_OUT TEMPLATE COMPLETION_OUT PLUGIN_PATH PAGE_PATH
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/Completion.h"
#include "host/ManPage.h"

namespace {

bool WriteFile(const char* path, const std::string& text) {
    // Binary, so that line ends stay \n on Windows too.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a full disk shows in the stream's state before it is tested.
    // A failed open shows there as well.
    out.close();
    if (!out) std::fprintf(stderr, "spyr_manual_files: cannot write %s\n", path);
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: spyr_manual_files MAN_OUT TEMPLATE COMPLETION_OUT PLUGIN_PATH PAGE_PATH\n", stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream templ;
    templ << in.rdbuf();
    // Catches a file that could not be opened. An empty one marks only `templ` as failed and
    // passes.
    if (!in) {
        std::fprintf(stderr, "spyr_manual_files: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string plugin = argv[4];
    const std::size_t dot = plugin.rfind('.');
    std::string script, error;
    // The extension goes without its dot: "so" for libSpyr.so, empty for a path with no dot.
    if (!spyr_host::CompletionScript(templ.str(), dot == std::string::npos ? "" : plugin.substr(dot + 1), script,
                                     error)) {
        std::fprintf(stderr, "spyr_manual_files: %s\n", error.c_str());
        return 1;
    }
    const std::string man = spyr_host::ManPage(SPYR_VERSION, SPYR_RELEASE_DATE, {argv[4], argv[5]});
    // Both texts are complete before either file is opened, so a template error leaves both as
    // they were.
    return WriteFile(argv[1], man) && WriteFile(argv[3], script) ? 0 : 1;
}
