// Arbitrary parameter records through Execute, into a record that ends at an
// inaccessible page: a write past it faults, a write to a byte the generator
// must not touch shows in the fill pattern.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "geometry/Execute.h"
#include "settings/ShapeSettings.h"

namespace {

constexpr unsigned char kFill = 0xC3;

// Maps the record's pages between two inaccessible ones. Nothing unmaps them: the one instance is
// static and lasts as long as the process.
struct GuardedRecord {
    unsigned char* base = nullptr;
    SpyrPassRecord* record = nullptr;
    GuardedRecord() {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds the record's size up to whole pages: with 4096-byte pages, 5000 bytes become
        // 8192. The slack lies before the record, not after it.
        const std::size_t body = (sizeof(SpyrPassRecord) + page - 1) / page * page;
        base = static_cast<unsigned char*>(
            ::mmap(nullptr, body + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED) std::abort();
        ::mprotect(base, page, PROT_NONE);
        ::mprotect(base + page + body, page, PROT_NONE);
        // The record's last byte is the last byte before the upper guard page.
        record = reinterpret_cast<SpyrPassRecord*>(base + page + body - sizeof(SpyrPassRecord));
    }
};

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
    // Input that runs out leaves the remaining bytes zero, so a short input still fills each
    // parameter, and an empty one gives zeros throughout.
    T value{};
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GuardedRecord guarded;
    static unsigned char fill[sizeof(SpyrPassRecord)];
    static bool filled = false;
    SpyrPassRecord& r = *guarded.record;
    // The pattern is laid down once. Later inputs rely on the restoring copies at the end of this
    // function.
    if (!filled) {
        std::memset(fill, kFill, sizeof fill);
        std::memset(&r, kFill, sizeof r);
        filled = true;
    }

    spyr::ShapeSettingsRecord& s = spyr::ShapeSettings;
    // The order of these calls is the input format: twelve four-byte values, then a flag byte at
    // offset 48. Reordering them changes what saved inputs mean.
    s.ProfileCount = Take<std::int32_t>(data, size);
    s.RowCount = Take<std::int32_t>(data, size);
    s.TotalCoils = Take<float>(data, size);
    s.WidthTop = Take<std::int32_t>(data, size);
    s.WidthBtm = Take<std::int32_t>(data, size);
    s.ZPosTop = Take<std::int32_t>(data, size);
    s.ZPosBtm = Take<std::int32_t>(data, size);
    s.DemtTop = Take<std::int32_t>(data, size);
    s.DemtBtm = Take<std::int32_t>(data, size);
    s.Clockwize = Take<std::int32_t>(data, size);
    s.CoilAR = Take<std::int32_t>(data, size);
    s.ShapeNum = Take<std::int32_t>(data, size);
    const auto flags = Take<std::uint8_t>(data, size);
    s.ShapeRotated = flags & 1;
    s.ShapeCrystallized = flags & 2;
    s.ShapeArranged = flags & 4;
    s.isCylinder = flags & 8;
    // With a NaN or infinite TotalCoils the points may be non-finite as well, so the check on them
    // below is skipped.
    const bool finiteInput = std::isfinite(s.TotalCoils);

    spyr::Execute(r);

    const int nu = r.ProfileCount, nv = r.RowCount;
    // Each resolution has 1024 cells, as in 33 by 33 points (32 * 32) or 17 by 65 (16 * 64).
    if (nu < 5 || nu > 257 || nv < 5 || nv > 257 || (nu - 1) * (nv - 1) != 1024) std::abort();
    if (r.SurfaceKind != (s.isCylinder ? 3 : 0)) std::abort();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    auto untouched = [&](std::size_t from, std::size_t to) { return std::memcmp(bytes + from, fill, to - from) == 0; };
    // Bytes 4 to 11 are left out, as are byte 0 and the grid, because the generator writes there.
    // The bytes between must still hold the pattern.
    if (!untouched(1, 4) || !untouched(12, SPYR_OFFSET_GRID)) std::abort();
    for (int u = 0; u < nu; ++u) {
        for (int v = 0; v < nv; ++v) {
            const SpyrDbl3D& p = r.Grid[u][v];
            if (finiteInput && !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) std::abort();
        }
        // Checks the tail of profile u, from the point after its last row up to the start of the
        // next profile.
        if (!untouched(SPYR_GRID_OFFSET(u, nv), SPYR_GRID_OFFSET(u + 1, 0))) std::abort();
    }
    if (!untouched(SPYR_GRID_OFFSET(nu, 0), sizeof r)) std::abort();

    // Back to the pattern for the next input.
    std::memcpy(&r, fill, SPYR_OFFSET_GRID);
    // Restoring the header and the nu by nv points is enough, since the checks above have shown
    // that the rest still holds the pattern.
    for (int u = 0; u < nu; ++u) std::memcpy(&r.Grid[u][0], fill, sizeof(SpyrDbl3D) * static_cast<std::size_t>(nv));
    return 0;
}
