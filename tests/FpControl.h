// The floating-point control registers of the calling thread, read directly
// so that a test sees every bit, not just what <cfenv> reports.
#ifndef SPYR_TESTS_FPCONTROL_H
#define SPYR_TESTS_FPCONTROL_H

#include <cfenv>
#include <cstdint>

namespace spyr_test {

struct FpControl {
    std::uint16_t x87;    // x87 control word (0 where there is no x87)
    std::uint32_t mxcsr;  // SSE control/status (0 where there is none)
    int round;
    bool operator==(const FpControl& o) const { return x87 == o.x87 && mxcsr == o.mxcsr && round == o.round; }
};

inline FpControl ReadFpControl() {
    FpControl c{0, 0, std::fegetround()};
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(c.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(c.mxcsr));
#endif
    return c;
}

}  // namespace spyr_test

#endif
