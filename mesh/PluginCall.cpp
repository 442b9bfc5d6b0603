#include "mesh/PluginCall.h"

#include <cstdint>
#include <vector>

#include "settings/Utf.h"

namespace spyr_mesh {

CallOutcome CallPlugin(PluginExecHQ2Fn exec, std::string_view path, SpyrPassRecord& record) {
    std::vector<std::uint16_t> units;
    if (!spyr::AppendUtf8AsUtf16(path, units)) return CallOutcome::PathNotUtf8;
    units.push_back(0);
    const SpyrChar16* pathPointer = path.empty() ? nullptr : units.data();

    // No generation writes a negative count: if these survive, the plug-in
    // could not read the settings file.
    record.SurfaceKind = 0xFF;
    record.ProfileCount = -1;
    record.RowCount = -1;
    exec(&pathPointer, &record);
    return record.ProfileCount > 0 && record.RowCount > 0 ? CallOutcome::Generated : CallOutcome::Unreadable;
}

}  // namespace spyr_mesh
