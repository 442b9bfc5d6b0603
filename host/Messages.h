// spyr's messages are one line of UTF-8 on stderr, whatever the paths and
// texts they quote hold.
#ifndef SPYR_HOST_MESSAGES_H
#define SPYR_HOST_MESSAGES_H

#include <string>
#include <string_view>

namespace spyr_host {

// `text` with every byte that is not UTF-8 written as \xHH, and line breaks
// and other control characters as \n, \r, \t or \xHH (\u2028 for the
// Unicode ones), so that it prints as one line.
std::string OneLine(std::string_view text);

}  // namespace spyr_host

#endif
