// spyr(1), rendered in roff from spyr's manual (Manual.h).
#ifndef SPYR_HOST_MANPAGE_H
#define SPYR_HOST_MANPAGE_H

#include <string>
#include <string_view>

namespace spyr_host {

// Where the installed files are, for the page's FILES section.
struct InstalledPaths {
    std::string_view plugin;
    std::string_view designerPage;
};

// `date` is the release's (YYYY-MM-DD), never the build's: the page is the
// same whenever it is made.
std::string ManPage(std::string_view version, std::string_view date, const InstalledPaths& paths);

// Text as roff reads it literally: backslashes, an option's dashes, a line's
// leading control character, and every non-ASCII character as \[uXXXX].
std::string RoffText(std::string_view text);

}  // namespace spyr_host

#endif
