/*
 * Hands the settings path to the plug-in and decides from the record alone how the call went,
 * since nothing `exec` might return is looked at. CallPlugin marks the header, calls, then asks
 * Unwritten and CheckRecord in that order: an untouched header would fail CheckRecord too and be
 * taken for a broken record.
 */
#include "generation/PluginCall.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "settings/Utf.h"

namespace spyr_generation {
namespace {

constexpr int kGridSize = SPYR_GRID_MAX;

// The header a generation overwrites; if it survives, the plug-in could not
// read the settings file.
constexpr std::uint8_t kUnwrittenKind = 0xFF;
constexpr std::int32_t kUnwrittenCount = -1;

// All three marks must survive. A record with only some of them overwritten goes on to
// CheckRecord, which refuses a leftover 0xFF kind or -1 count.
bool Unwritten(const SpyrPassRecord& record) {
    return record.SurfaceKind == kUnwrittenKind && record.ProfileCount == kUnwrittenCount &&
           record.RowCount == kUnwrittenCount;
}

}  // namespace

std::string CheckRecord(const SpyrPassRecord& record) {
    if (record.SurfaceKind != SPYR_SURFACE_KIND_CAPPED && record.SurfaceKind != SPYR_SURFACE_KIND_CYLINDER) {
        return "SurfaceKind is " + std::to_string(record.SurfaceKind) + ", neither 0 nor 3";
    }
    for (const auto& [name, count] :
         {std::pair<const char*, std::int32_t>{"ProfileCount", record.ProfileCount}, {"RowCount", record.RowCount}}) {
        if (count < 1 || count > kGridSize) {
            return std::string(name) + " is " + std::to_string(count) + ", outside 1 to " + std::to_string(kGridSize);
        }
    }
    // The counts are checked by now, so these loops stay inside Grid; points beyond the counts are
    // not looked at.
    for (int u = 0; u < record.ProfileCount; ++u) {
        for (int v = 0; v < record.RowCount; ++v) {
            const SpyrDbl3D& p = record.Grid[u][v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                return "Grid[" + std::to_string(u) + "][" + std::to_string(v) + "] is not a finite point";
            }
        }
    }
    return {};
}

CallOutcome CallPlugin(PluginExecHQ2Fn exec, std::string_view path, SpyrPassRecord& record, std::string* breach) {
    std::vector<std::uint16_t> units;
    if (!spyr::AppendUtf8AsUtf16(path, units)) return CallOutcome::PathNotUtf8;
    units.push_back(0);
    // The choice rests on `path`, not `units`, which holds at least the terminating zero. `units`
    // must outlive the call and not grow after this, as the pointer goes straight into its buffer.
    const SpyrChar16* pathPointer = path.empty() ? nullptr : units.data();

    record.SurfaceKind = kUnwrittenKind;
    record.ProfileCount = kUnwrittenCount;
    record.RowCount = kUnwrittenCount;
    exec(&pathPointer, &record);
    if (Unwritten(record)) return CallOutcome::Unreadable;
    std::string broken = CheckRecord(record);
    if (broken.empty()) return CallOutcome::Generated;
    if (breach != nullptr) *breach = std::move(broken);
    return CallOutcome::BrokenRecord;
}

}  // namespace spyr_generation
