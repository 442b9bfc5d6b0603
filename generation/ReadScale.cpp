#include "generation/ReadScale.h"

#include "settings/ValueForms.h"

namespace spyr_generation {

bool ReadScale(std::string_view text, std::string_view separator, double& scale) {
    double v = 0;  // ParseDecimal reads only finite numbers
    if (!spyr::ParseDecimal(text, separator, v) || !(v > 0)) return false;
    scale = v;
    return true;
}

}  // namespace spyr_generation
