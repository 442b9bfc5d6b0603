// The host layer computes in the default floating-point environment
// (round to nearest, no exception trapping), whatever the caller set, and
// gives the caller's back exactly: its rounding, its traps and the flags it
// had raised, none raised here.
#ifndef SPYR_GENERATION_FLOATENVIRONMENT_H
#define SPYR_GENERATION_FLOATENVIRONMENT_H

#include <cfenv>

namespace spyr_generation {

class DefaultFloatEnvironment {
public:
    DefaultFloatEnvironment() noexcept {
        std::fegetenv(&caller_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~DefaultFloatEnvironment() { std::fesetenv(&caller_); }
    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

private:
    std::fenv_t caller_;
};

}  // namespace spyr_generation

#endif
