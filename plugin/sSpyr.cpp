// The library's host boundary: the three exported entry points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "geometry/Execute.h"
#include "plugin/FloatEnv.h"
#include "settings/RegLoad.h"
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
template <std::size_t N>
struct Utf16Text {
    SpyrChar16 units[N];
};

template <std::size_t N>
constexpr Utf16Text<N> MakeUtf16(const char (&ascii)[N]) {
    Utf16Text<N> text{};
    for (std::size_t i = 0; i < N; ++i) text.units[i] = static_cast<unsigned char>(ascii[i]);
    return text;
}

constexpr bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <std::size_t N>
constexpr bool IsIdentificationCode(const char (&code)[N]) {
    if (N != 33 || code[32] != '\0') return false;
    for (std::size_t i = 0; i < 32; ++i) {
        if (!IsAlnum(code[i])) return false;
    }
    return true;
}

static_assert(IsIdentificationCode(SPYR_ID_CODE), "the identification code is 32 letters and digits");

constexpr Utf16Text<7> kName = MakeUtf16("Spyr,3");
constexpr Utf16Text<4> kRegistration1 = MakeUtf16("KM2");
constexpr Utf16Text<6> kRegistration2 = MakeUtf16("-SPYR");
constexpr Utf16Text<33> kIdentificationCode = MakeUtf16(SPYR_ID_CODE);
constexpr Utf16Text<8> kRegistration4 = MakeUtf16("PG_Spyr");

// 2009-09-07 01:41:41.000 as days since 1899-12-30. Evaluated at compile
// time, so the caller's rounding mode cannot touch its last bit.
double SpyrDate() {
    constexpr double kDate = 40063.0 + 6101.0 / 86400.0;
    return kDate;
}

std::u16string CopyPath(const SpyrChar16* path) {
    std::u16string copy;
    if (path == nullptr) return copy;
    std::size_t n = 0;
    while (path[n] != 0) ++n;
    copy.resize(n);
    for (std::size_t i = 0; i < n; ++i) copy[i] = static_cast<char16_t>(path[i]);
    return copy;
}

}  // namespace
}  // namespace spyr

SPYR_ENTRY const SpyrChar16* SPYR_CALL PluginNameHQ2(void) noexcept {
    return spyr::kName.units;
}

SPYR_ENTRY std::uint32_t SPYR_CALL PluginRgstHQ2(const SpyrChar16** value1, const SpyrChar16** value2,
                                                 const SpyrChar16** idCode, const SpyrChar16** value4,
                                                 std::int32_t* value5, double* date) noexcept {
    *value1 = spyr::kRegistration1.units;
    *value2 = spyr::kRegistration2.units;
    *idCode = spyr::kIdentificationCode.units;
    *value4 = spyr::kRegistration4.units;
    *value5 = 0;
    *date = spyr::SpyrDate();
    return 0;
}

SPYR_ENTRY void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef,
                                        SpyrPassRecord* record) noexcept {
    const spyr::DefaultFloatEnv floatEnv;
    try {
        const std::u16string path = spyr::CopyPath(*pathRef);
        // An unreadable file leaves the record as the host passed it, so the
        // host can tell from the unwritten header.
        if (spyr::RegLoad(path) != spyr::LoadStatus::Loaded) return;
        spyr::Execute(*record);
    } catch (...) {
        // Nothing may unwind into the host; exhausted memory while loading
        // leaves the record untouched, as an unreadable file does.
    }
}
