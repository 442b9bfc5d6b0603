#include "plugin/FloatEnv.h"

namespace spyr {

DefaultFloatEnv::DefaultFloatEnv() noexcept {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
}

DefaultFloatEnv::~DefaultFloatEnv() { std::fesetenv(&saved_); }

}  // namespace spyr
