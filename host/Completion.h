// spyr's bash completion: a script template whose word lists are filled
// from spyr's option table, its output formats and the key table.
#ifndef SPYR_HOST_COMPLETION_H
#define SPYR_HOST_COMPLETION_H

#include <string>
#include <string_view>

namespace spyr_host {

// Replaces each @NAME@ of the template (spyr-completion.bash.in) with its
// words; false with a message for a name it does not know.
bool CompletionScript(std::string_view templ, std::string_view pluginExtension, std::string& script,
                      std::string& error);

}  // namespace spyr_host

#endif
