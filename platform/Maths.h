// The C library's mathematics that the generator uses, reached through the
// compiler's builtins so that no <cmath> is needed: each is a call of the C
// library's own function (sin, cos, floor) unless the compiler can do it
// exactly inline.
#ifndef SPYR_PLATFORM_MATHS_H
#define SPYR_PLATFORM_MATHS_H

namespace spyr {

inline double Sin(double x) { return __builtin_sin(x); }
inline double Cos(double x) { return __builtin_cos(x); }
inline double Floor(double x) { return __builtin_floor(x); }
inline bool IsFinite(double x) { return __builtin_isfinite(x); }

}  // namespace spyr

#endif
