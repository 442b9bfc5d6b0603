#ifndef SPYR_GEOMETRY_PI_H
#define SPYR_GEOMETRY_PI_H

namespace spyr {

// The double nearest to pi; M_PI is not standard C++.
constexpr double kPi = 3.14159265358979323846;

}  // namespace spyr

#endif
