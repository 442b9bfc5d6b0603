// Everything a coil of the C interface hands out, copied, so that one
// generation can be held against another byte for byte.
#ifndef SPYR_TESTS_COILBYTES_H
#define SPYR_TESTS_COILBYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SameBits.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {

inline const char* const kCoilFormats[] = {"stl", "obj", "ply", "svg"};
constexpr int kCoilFormatCount = 4;

struct CoilBytes {
    std::string failure;  // the error's name and message, when no coil came
    std::string facts;
    std::vector<float> positions, uvs;
    std::vector<std::uint32_t> indices;
    std::string exports[kCoilFormatCount];  // the formats asked for, in kCoilFormats' order
};

template <typename T>
std::vector<T> CopyOf(const T* data, std::size_t count) {
    return data != nullptr ? std::vector<T>(data, data + count) : std::vector<T>();
}

// The error's words, freeing it.
inline std::string TakeFailure(spyr_error* error) {
    const std::string text = std::string(spyr_error_name(error)) + ": " + spyr_error_message(error);
    spyr_error_free(error);
    return text;
}

// The facts and buffers, and the first `formats` exports.
inline CoilBytes ReadCoil(spyr_coil* coil, int formats) {
    CoilBytes out;
    out.facts = spyr_coil_facts(coil);
    std::size_t n = 0;
    const float* positions = spyr_coil_positions(coil, &n);
    out.positions = CopyOf(positions, n);
    const std::uint32_t* indices = spyr_coil_indices(coil, &n);
    out.indices = CopyOf(indices, n);
    const float* uvs = spyr_coil_uvs(coil, &n);
    out.uvs = CopyOf(uvs, n);
    for (int f = 0; f < formats; ++f) {
        spyr_error* error = nullptr;
        const char* bytes = spyr_coil_export(coil, kCoilFormats[f], &n, &error);
        out.exports[f] = bytes != nullptr ? std::string(bytes, n) : "(no export: " + TakeFailure(error) + ")";
    }
    return out;
}

inline CoilBytes GenerateCoil(PluginExecHQ2Fn exec, const std::string& path, double scale, int formats) {
    spyr_error* error = nullptr;
    spyr_coil* coil = spyr_coil_generate(exec, path.c_str(), scale, &error);
    if (coil == nullptr) {
        CoilBytes out;
        out.failure = TakeFailure(error);
        return out;
    }
    CoilBytes out = ReadCoil(coil, formats);
    spyr_coil_free(coil);
    return out;
}

template <typename T>
bool SameBuffer(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || spyr::SameBits(a.data(), b.data(), a.size()));
}

// What of `got` differs from `want`, in a few words; empty when nothing
// does. Floats count by their bits: -0 is not +0. Nothing here computes in
// floating point, so it may run in any state.
inline std::string Difference(const CoilBytes& got, const CoilBytes& want) {
    if (got.failure != want.failure) {
        return "failure \"" + got.failure + "\" where \"" + want.failure + "\" was expected";
    }
    std::string out;
    const auto add = [&out](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    if (got.facts != want.facts) add("facts");
    if (!SameBuffer(got.positions, want.positions)) add("positions");
    if (!SameBuffer(got.indices, want.indices)) add("indices");
    if (!SameBuffer(got.uvs, want.uvs)) add("uvs");
    for (int f = 0; f < kCoilFormatCount; ++f) {
        if (got.exports[f] != want.exports[f]) add(std::string(kCoilFormats[f]) + " bytes");
    }
    return out;
}

}  // namespace spyr_test

#endif
