// The entry points called exactly as a 32-bit stdcall host calls them: the
// callee pops its arguments, keeps the callee-saved registers, returns a
// clean EAX and leaves both floating-point control registers as it found
// them.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"

extern "C" {
// Filled in by the assembly thunk at fixed offsets, so fields cannot be moved or resized here
// alone. The two 16-bit control words share bytes 36 to 39, which puts mxcsrBefore at 40 without
// padding.
struct AbiState {
    void* fn;
    std::uint32_t savedEsp;
    std::uint32_t espBefore;  // at the call, arguments pushed
    std::uint32_t espAfter;   // right after the return
    std::uint32_t ebx, esi, edi, ebp, eax;
    std::uint16_t cwBefore, cwAfter;
    std::uint32_t mxcsrBefore, mxcsrAfter;
};
// One global record for all calls: read it before the next spyr_abi_call.
extern AbiState spyr_abi_state;
void spyr_abi_call(void* fn, const std::uint32_t* args, std::uint32_t nargs);
}

// Also stops a 64-bit build, where the 8-byte `fn` would push espBefore to offset 12.
static_assert(offsetof(AbiState, espBefore) == 8 && offsetof(AbiState, eax) == 32 &&
                  offsetof(AbiState, cwBefore) == 36 && offsetof(AbiState, mxcsrAfter) == 44,
              "layout shared with StdcallThunk.S");

namespace spyr_test {
namespace {

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Any name but the first two yields exec, so a further entry point needs a branch of its own.
void* Symbol(const char* name) {
    const Plugin& p = LoadPlugin();
    if (std::strcmp(name, "PluginNameHQ2") == 0) return reinterpret_cast<void*>(p.name);
    if (std::strcmp(name, "PluginRgstHQ2") == 0) return reinterpret_cast<void*>(p.rgst);
    return reinterpret_cast<void*>(p.exec);
}

struct Call {
    const char* name;
    std::vector<std::uint32_t> args;
    // Four bytes for each argument word, as the callee removes them under stdcall: six arguments
    // make 24.
    std::uint32_t bytesPopped;
    bool returnsZero;  // all 32 bits of EAX
};

void CheckCall(const Call& c, const char* state) {
    spyr_abi_call(Symbol(c.name), c.args.data(), static_cast<std::uint32_t>(c.args.size()));
    const AbiState& s = spyr_abi_state;
    std::printf(
        "  %-14s %-22s popped %2u bytes, ebx %08x esi %08x edi %08x ebp %08x eax %08x, "
        "x87 cw %04x->%04x, mxcsr %08x->%08x\n",
        c.name, state, s.espAfter - s.espBefore, s.ebx, s.esi, s.edi, s.ebp, s.eax, s.cwBefore, s.cwAfter,
        s.mxcsrBefore, s.mxcsrAfter);
    // espBefore is taken with the arguments already pushed, so the difference is what the callee
    // itself removed; it would be 0 if that were left to the caller.
    EXPECT_EQ(s.espAfter - s.espBefore, c.bytesPopped) << c.name << ": bytes removed from the stack";
    // A different value for each register, so that two restored in each other's place are noticed
    // too.
    EXPECT_EQ(s.ebx, 0x0BADB0B1u) << c.name << ": EBX";
    EXPECT_EQ(s.esi, 0x0BADB0B2u) << c.name << ": ESI";
    EXPECT_EQ(s.edi, 0x0BADB0B3u) << c.name << ": EDI";
    EXPECT_EQ(s.ebp, 0x0BADB0B4u) << c.name << ": EBP";
    EXPECT_EQ(s.cwAfter, s.cwBefore) << c.name << ": x87 control word";
    EXPECT_EQ(s.mxcsrAfter, s.mxcsrBefore) << c.name << ": MXCSR";
    if (c.returnsZero) {
        EXPECT_EQ(s.eax, 0u) << c.name << ": EAX held all ones before the call";
    }
}

TEST(StdcallAbi, EveryEntryPointAsAHostCallsIt) {
    TempDir dir;
    const std::string path = dir.Write("abi.ini", "[Setup]\nShapeNum=4\nCoilAR=2\n");
    const HostPath host(path);
    Record record;
    Record reference;
    // The coil to compare with, made by the ordinary call before the floating-point state is
    // touched.
    Exec(path, reference);

    const SpyrChar16 *v1 = nullptr, *v2 = nullptr, *code = nullptr, *v4 = nullptr;
    std::int32_t v5 = -1;
    double date = 0;
    // The words are addresses of the locals above, so both passes write to the same variables and
    // the same record.
    const Call calls[] = {
        {"PluginNameHQ2", {}, 0, false},
        {"PluginRgstHQ2", {Word(&v1), Word(&v2), Word(&code), Word(&v4), Word(&v5), Word(&date)}, 24, true},
        {"PluginExecHQ2", {Word(host.ref()), Word(record.get())}, 8, false},
    };
    for (const char* state : {"default state", "upward, unmasked"}) {
        const bool hostile = std::strcmp(state, "default state") != 0;
        // Rounding upward could change the coil's last bits, and an unmasked exception would raise
        // SIGFPE inside the plug-in. The coil must still equal the reference, and CheckCall
        // expects these settings back unchanged.
        if (hostile) {
            std::fesetround(FE_UPWARD);
            feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        }
        for (const Call& c : calls) CheckCall(c, state);
        // Put back before the comparisons, so that the test's own code runs in the usual state.
        if (hostile) {
            fedisableexcept(FE_ALL_EXCEPT);
            std::fesetround(FE_TONEAREST);
        }
        EXPECT_EQ(date, 40063.07061342592);
        EXPECT_EQ(v5, 0);
        EXPECT_TRUE(record.SameCoil(reference)) << state;
        // Wipes the coil, so that the next pass cannot succeed on what this one left.
        record.Fill(0x5A);
    }
    // The name call's result is the string's address.
    spyr_abi_call(Symbol("PluginNameHQ2"), nullptr, 0);
    EXPECT_EQ(spyr_abi_state.eax, Word(LoadPlugin().name()));
}

}  // namespace
}  // namespace spyr_test
