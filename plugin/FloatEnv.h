// Runs a call in the default floating-point state and gives the caller's
// state back untouched, on every way out.
#ifndef SPYR_PLUGIN_FLOATENV_H
#define SPYR_PLUGIN_FLOATENV_H

#include <cfenv>

namespace spyr {

class DefaultFloatEnv {
public:
    // Saves the caller's environment (on x86 the x87 control and status words
    // and MXCSR), then installs round-to-nearest with every exception masked.
    DefaultFloatEnv() noexcept;
    // Restores exactly what was saved, pending flags included.
    ~DefaultFloatEnv();
    DefaultFloatEnv(const DefaultFloatEnv&) = delete;
    DefaultFloatEnv& operator=(const DefaultFloatEnv&) = delete;

private:
    std::fenv_t saved_;
};

}  // namespace spyr

#endif
