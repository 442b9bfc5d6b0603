#include "mesh/PlainNumbers.h"

#include <fmt/format.h>

namespace spyr_mesh {

std::string PlainG(double v, int digits) { return fmt::format("{:.{}g}", v, digits); }

std::string PlainFixed(double v, int decimals) { return fmt::format("{:.{}f}", v, decimals); }

}  // namespace spyr_mesh
