// One generation as every host of ours makes it: the settings path as UTF-16
// behind a pointer, a full record whose header is first set to values no
// generation writes, then the call.
#ifndef SPYR_MESH_PLUGINCALL_H
#define SPYR_MESH_PLUGINCALL_H

#include <string_view>

#include "spyr.h"

namespace spyr_mesh {

enum class CallOutcome {
    Generated,
    Unreadable,   // the plug-in left the record unwritten: it could not read the file
    PathNotUtf8,  // the path cannot be handed over as UTF-16
};

// Generates into `record` from the settings file at the UTF-8 `path`; an
// empty path hands over a null pointer, the plug-in's built-in defaults.
CallOutcome CallPlugin(PluginExecHQ2Fn exec, std::string_view path, SpyrPassRecord& record);

}  // namespace spyr_mesh

#endif
