// One generation as every host of ours makes it: the settings path as UTF-16
// behind a pointer, a full record whose header is first set to values no
// generation writes, then the call, and the record checked against the
// contract before anything of it is used.
#ifndef SPYR_GENERATION_PLUGINCALL_H
#define SPYR_GENERATION_PLUGINCALL_H

#include <string>
#include <string_view>

#include "spyr.h"

namespace spyr_generation {

enum class CallOutcome {
    Generated,
    Unreadable,    // the plug-in left the record unwritten: it could not read the file
    PathNotUtf8,   // the path cannot be handed over as UTF-16
    BrokenRecord,  // the plug-in wrote a record outside its contract
};

// Generates into `record` from the settings file at the UTF-8 `path`; an
// empty path hands over a null pointer, the plug-in's built-in defaults. On
// BrokenRecord, `breach` (if given) says what the record broke.
CallOutcome CallPlugin(PluginExecHQ2Fn exec, std::string_view path, SpyrPassRecord& record,
                       std::string* breach = nullptr);

// What a written record breaks of the contract, in a few words; empty when
// it keeps it: SurfaceKind 0 or 3, ProfileCount and RowCount from 1 to the
// grid's 257, every point of the written grid finite. The mesh code relies
// on all of it.
std::string CheckRecord(const SpyrPassRecord& record);

}  // namespace spyr_generation

#endif
