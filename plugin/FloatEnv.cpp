#include "plugin/FloatEnv.h"

namespace spyr {

#if defined(__i386__) || defined(__x86_64__)

namespace {

// Round to nearest, every exception masked: the x87 word with 64-bit
// precision, as FE_DFL_ENV has it, and MXCSR without flags.
constexpr uint16_t kDefaultX87Control = 0x037F;
constexpr uint32_t kDefaultMxcsr = 0x1F80;
constexpr uint32_t kMxcsrFlags = 0x3F;
constexpr uint16_t kX87Flags = 0x3F;

// The x87 environment as fnstenv stores it in 32-bit protected mode.
struct X87Env {
    uint32_t control, status, tags, ip, cs, dataOffset, dataSelector;
};

uint16_t X87Control() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
uint16_t X87Status() {
    uint16_t sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
void SetX87Control(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
uint32_t Mxcsr() {
    uint32_t m;
    __asm__ volatile("stmxcsr %0" : "=m"(m));
    return m;
}
void SetMxcsr(uint32_t m) { __asm__ volatile("ldmxcsr %0" : : "m"(m)); }

}  // namespace

DefaultFloatEnv::DefaultFloatEnv() noexcept : x87Control_(X87Control()), x87Status_(X87Status()), mxcsr_(Mxcsr()) {
    if (x87Control_ != kDefaultX87Control) SetX87Control(kDefaultX87Control);
    if ((mxcsr_ & ~kMxcsrFlags) != kDefaultMxcsr) SetMxcsr(kDefaultMxcsr);
}

DefaultFloatEnv::~DefaultFloatEnv() {
    if (Mxcsr() != mxcsr_) SetMxcsr(mxcsr_);
    if (((X87Status() ^ x87Status_) & kX87Flags) == 0) {
        if (x87Control_ != kDefaultX87Control) SetX87Control(x87Control_);
        return;
    }
    // x87 flags raised during the call (32-bit libm computes on the x87):
    // only a whole environment load sets them back, the caller's control
    // word with them, so that nothing the caller unmasked becomes pending.
    X87Env env;
    __asm__ volatile("fnstenv %0" : "=m"(env));
    env.control = (env.control & 0xFFFF0000u) | x87Control_;
    env.status = (env.status & ~static_cast<uint32_t>(0xFF)) | (x87Status_ & 0xFFu);
    __asm__ volatile("fldenv %0" : : "m"(env));
}

#elif defined(__aarch64__)

namespace {

// FPCR 0: round to nearest, no trap enabled, no flush to zero, no default
// NaN. FPSR holds the sticky exception flags.
uint64_t Fpcr() {
    uint64_t v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}
uint64_t Fpsr() {
    uint64_t v;
    __asm__ volatile("mrs %0, fpsr" : "=r"(v));
    return v;
}
void SetFpcr(uint64_t v) { __asm__ volatile("msr fpcr, %0" : : "r"(v)); }
void SetFpsr(uint64_t v) { __asm__ volatile("msr fpsr, %0" : : "r"(v)); }

}  // namespace

DefaultFloatEnv::DefaultFloatEnv() noexcept : fpcr_(Fpcr()), fpsr_(Fpsr()) {
    if (fpcr_ != 0) SetFpcr(0);
}

DefaultFloatEnv::~DefaultFloatEnv() {
    if (Fpsr() != fpsr_) SetFpsr(fpsr_);
    if (fpcr_ != 0) SetFpcr(fpcr_);
}

#else

DefaultFloatEnv::DefaultFloatEnv() noexcept {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
}

DefaultFloatEnv::~DefaultFloatEnv() { std::fesetenv(&saved_); }

#endif

}  // namespace spyr
