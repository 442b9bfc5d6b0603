// Records from a plug-in that may break its contract, through the host's
// boundary: any SurfaceKind, counts inside and far outside the grid, points
// that are NaN, infinite or huge. A record that breaks the contract must be
// refused as such before the mesh code reads it (AddressSanitizer sees any
// read past the grid); one that keeps it must give a coil whose mesh, UVs,
// facts and files hold together.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "capi/spyr_mesh.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return size_ == 0; }
    std::uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    template <typename T>
    T Raw() {
        T v{};
        const std::size_t n = size_ < sizeof v ? size_ : sizeof v;
        std::memcpy(&v, data_, n);
        data_ += n;
        size_ -= n;
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The record the fuzzed plug-in writes, made before the call.
const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;
bool g_breaks = false;     // what the contract says of it
bool g_unwritten = false;  // the header a host sets before the call, as it was: no generation

constexpr std::int32_t kCounts[] = {1,
                                    2,
                                    3,
                                    5,
                                    9,
                                    17,
                                    33,
                                    65,
                                    129,
                                    257,
                                    0,
                                    -1,
                                    258,
                                    600,
                                    100000,
                                    std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()};

std::int32_t Count(Input& in) {
    const std::uint8_t b = in.Byte();
    if (b < 0x80) return 1 + b % 48;
    if (b < 0xF0) return kCounts[b % (sizeof kCounts / sizeof kCounts[0])];
    return in.Raw<std::int32_t>();
}

double Coordinate(Input& in, bool raw) {
    if (raw) return in.Raw<double>();
    return (static_cast<int>(in.Byte()) - 128) / 64.0;
}

void SPYR_CALL FuzzedExec(const SpyrChar16* const*, SpyrPassRecord* record) {
    Input in(g_data, g_size);
    const std::uint8_t mode = in.Byte();
    record->SurfaceKind = (mode & 1) != 0 ? in.Byte() : ((mode & 2) != 0 ? 3 : 0);
    std::int32_t nu = Count(in), nv = Count(in);
    // Within the grid, a few thousand points are plenty; the mesh's checks
    // on random points grow with the square of the faces.
    if (nu >= 1 && nv >= 1 && nu <= 257 && nv <= 257 && nu * nv > 1024) nv = 1024 / nu > 0 ? 1024 / nu : 1;
    record->ProfileCount = nu;
    record->RowCount = nv;
    g_breaks = record->SurfaceKind != 0 && record->SurfaceKind != 3;
    g_breaks = g_breaks || nu < 1 || nu > 257 || nv < 1 || nv > 257;
    g_unwritten = record->SurfaceKind == 0xFF && nu == -1 && nv == -1;
    if (nu < 1 || nu > 257 || nv < 1 || nv > 257) return;
    const bool raw = (mode & 4) != 0;
    for (int v = 0; v < nv; ++v) {
        for (int u = 0; u < nu; ++u) {
            SpyrDbl3D& p = record->Grid[u][v];
            // Once the input runs out, the points repeat a small pattern.
            p = in.Empty() ? SpyrDbl3D{std::cos(u * 0.3) + v, std::sin(u * 0.3), v * 0.1}
                           : SpyrDbl3D{Coordinate(in, raw), Coordinate(in, raw), Coordinate(in, raw)};
            g_breaks = g_breaks || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const double scales[] = {0, 1, 10, 1e-300, 1e300};
    const double scale = scales[data[0] % 5];
    g_data = data + 1;
    g_size = size - 1;
    spyr_error* error = nullptr;
    spyr_coil* coil = spyr_coil_generate(&FuzzedExec, "", scale, &error);
    if (coil == nullptr) {
        const spyr_code code = spyr_error_code(error);
        if (g_unwritten) {
            if (code != SPYR_ERROR_PLUGIN_FAILED) std::abort();
            spyr_error_free(error);
            return 0;
        }
        // Out of the contract is refused as that, and only that is.
        if (g_breaks != (code == SPYR_ERROR_BROKEN_RECORD)) std::abort();
        if (code != SPYR_ERROR_BROKEN_RECORD && code != SPYR_ERROR_SCALE_TOO_LARGE) std::abort();
        spyr_error_free(error);
        return 0;
    }
    if (g_breaks || g_unwritten) std::abort();
    const nlohmann::json facts = nlohmann::json::parse(spyr_coil_facts(coil));
    size_t positions = 0, indices = 0, uvs = 0;
    spyr_coil_positions(coil, &positions);
    const std::uint32_t* index = spyr_coil_indices(coil, &indices);
    const float* uv = spyr_coil_uvs(coil, &uvs);
    const std::size_t vertices = facts["vertices"];
    if (positions != 3 * vertices || indices != 3 * facts["triangles"].get<std::size_t>() || uvs != 2 * indices) {
        std::abort();
    }
    for (std::size_t i = 0; i < indices; ++i) {
        if (index[i] >= vertices) std::abort();
    }
    for (std::size_t i = 0; i < uvs; ++i) {
        if (!(uv[i] >= 0 && uv[i] <= 1)) std::abort();
    }
    for (const char* format : {"stl", "obj", "ply", "svg"}) {
        size_t bytes = 0;
        if (spyr_coil_export(coil, format, &bytes, &error) == nullptr) {
            if (spyr_error_code(error) != SPYR_ERROR_OUT_OF_MEMORY) std::abort();
            spyr_error_free(error);
            error = nullptr;
        }
    }
    spyr_coil_free(coil);
    return 0;
}
