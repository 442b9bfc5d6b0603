// The library's host boundary: the three exported entry points.
#include <stddef.h>
#include <stdint.h>

#include "geometry/Execute.h"
#include "platform/Buffer.h"
#include "plugin/FloatEnv.h"
#include "settings/RegLoad.h"
#include "settings/Utf.h"
#include "spyr.h"

#ifndef SPYR_ID_CODE
#error "SPYR_ID_CODE (32 letters and digits) is set by the build"
#endif

#if defined(__i386__)
// Hosts need not keep the stack 16-byte aligned; SSE spills here would fault.
#define SPYR_ENTRY extern "C" __attribute__((visibility("default"), force_align_arg_pointer))
#else
#define SPYR_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace spyr {
namespace {

// UTF-16 constants in read-only storage, built from narrow ASCII literals.
template <size_t N>
struct Utf16Text {
    SpyrChar16 units[N];
};

template <size_t N>
constexpr Utf16Text<N> MakeUtf16(const char (&ascii)[N]) {
    Utf16Text<N> text{};
    for (size_t i = 0; i < N; ++i) text.units[i] = static_cast<unsigned char>(ascii[i]);
    return text;
}

// 32 ASCII characters: upper-case letters, lower-case letters and digits,
// all three mixed in.
template <size_t N>
constexpr bool IsIdentificationCode(const char (&code)[N]) {
    if (N != 33 || code[32] != '\0') return false;
    bool upper = false, lower = false, digit = false;
    for (size_t i = 0; i < 32; ++i) {
        const char c = code[i];
        if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    return upper && lower && digit;
}

static_assert(IsIdentificationCode(SPYR_ID_CODE),
              "SPYR_ID_CODE: 32 characters, upper-case and lower-case letters and digits mixed");

constexpr Utf16Text<7> kName = MakeUtf16("Spyr,3");
constexpr Utf16Text<4> kMakerCode = MakeUtf16("KM2");
constexpr Utf16Text<6> kProductSuffix = MakeUtf16("-SPYR");
constexpr Utf16Text<33> kIdentificationCode = MakeUtf16(SPYR_ID_CODE);
constexpr Utf16Text<8> kPluginId = MakeUtf16("PG_Spyr");

// 2009-09-07 01:41:41.000 as days since 1899-12-30. Evaluated at compile
// time, so the caller's rounding mode cannot touch its last bit.
double SpyrDate() {
    constexpr double kDate = 40063.0 + 6101.0 / 86400.0;
    return kDate;
}

#if defined(_WIN32)
// Windows takes the host's UTF-16 as it is, unpaired surrogates included:
// its file names are sequences of 16-bit units, and any of them may name a
// file.
constexpr size_t kUnitsPerHostUnit = 1;
size_t ToSystemPath(const SpyrChar16* path, size_t n, platform::PathUnit* out) {
    __builtin_memcpy(out, path, n * sizeof *path);
    return n;
}
#else
// UTF-8, at most three bytes a UTF-16 unit; text that is not UTF-16 (a lone
// surrogate) can name no file.
constexpr size_t kUnitsPerHostUnit = 3;
size_t ToSystemPath(const SpyrChar16* path, size_t n, platform::PathUnit* out) { return Utf16ToUtf8(path, n, out); }
#endif

// The call's own copy of the host's path, made once in the form the file
// system takes; an ordinary path stays in the call's frame. A null pointer
// is the empty path; so is text the system's form cannot hold. A copy that
// memory cannot hold is none: the call then reads nothing and writes
// nothing.
class PathCopy {
public:
    explicit PathCopy(const SpyrChar16* path) {
        if (path == nullptr) return;
        size_t n = 0;
        while (path[n] != 0) ++n;
        platform::PathUnit* out = inline_;
        if (n > (kInline - 1) / kUnitsPerHostUnit) {
            out = reinterpret_cast<platform::PathUnit*>(heap_.Allocate((kUnitsPerHostUnit * n + 1) * sizeof *out));
            if (out == nullptr) {
                path_ = nullptr;
                return;
            }
        }
        const size_t length = ToSystemPath(path, n, out);
        if (length == kNotUtf16) return;
        out[length] = 0;
        path_ = out;
    }
    PathCopy(const PathCopy&) = delete;
    PathCopy& operator=(const PathCopy&) = delete;
    // Null when memory ran out.
    const platform::PathUnit* c_str() const { return path_; }

private:
    static constexpr size_t kInline = 768;
    platform::PathUnit inline_[kInline];
    Buffer heap_;
    const platform::PathUnit* path_ = kEmpty;
    static constexpr platform::PathUnit kEmpty[1] = {0};
};

}  // namespace
}  // namespace spyr

SPYR_ENTRY const SpyrChar16* SPYR_CALL PluginNameHQ2(void) noexcept { return spyr::kName.units; }

SPYR_ENTRY uint32_t SPYR_CALL PluginRgstHQ2(const SpyrChar16** makerCode, const SpyrChar16** productSuffix,
                                            const SpyrChar16** idCode, const SpyrChar16** pluginId, int32_t* zero,
                                            double* date) noexcept {
    *makerCode = spyr::kMakerCode.units;
    *productSuffix = spyr::kProductSuffix.units;
    *idCode = spyr::kIdentificationCode.units;
    *pluginId = spyr::kPluginId.units;
    *zero = 0;
    *date = spyr::SpyrDate();
    return 0;
}

SPYR_ENTRY void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept {
    const spyr::DefaultFloatEnv floatEnv;
    const spyr::PathCopy path(*pathRef);
    // An unreadable file leaves the record as the host passed it, so the host
    // can tell from the unwritten header; so does exhausted memory. Nothing
    // here throws: the plug-in is built to need no C++ runtime.
    if (path.c_str() == nullptr || spyr::RegLoad(path.c_str()) != spyr::LoadStatus::Loaded) return;
    spyr::Execute(*record);
}
