// Runs a call in the default floating-point state and gives the caller's
// state back untouched, on every way out.
#ifndef SPYR_PLUGIN_FLOATENV_H
#define SPYR_PLUGIN_FLOATENV_H

#include <stdint.h>

#if !defined(__i386__) && !defined(__x86_64__) && !defined(__aarch64__)
#include <cfenv>
#endif

namespace spyr {

class DefaultFloatEnv {
public:
    // Saves the caller's state, then installs round-to-nearest with every
    // exception masked.
    DefaultFloatEnv() noexcept;
    // Restores exactly what was saved: control words and pending flags.
    ~DefaultFloatEnv();
    DefaultFloatEnv(const DefaultFloatEnv&) = delete;
    DefaultFloatEnv& operator=(const DefaultFloatEnv&) = delete;

private:
#if defined(__i386__) || defined(__x86_64__)
    // The registers themselves: a full fenv save and load costs more than
    // the rest of a call beyond its system calls and sines.
    uint16_t x87Control_, x87Status_;
    uint32_t mxcsr_;
#elif defined(__aarch64__)
    uint64_t fpcr_, fpsr_;
#else
    std::fenv_t saved_;
#endif
};

}  // namespace spyr

#endif
