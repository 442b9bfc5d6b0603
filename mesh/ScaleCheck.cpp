#include "mesh/ScaleCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace spyr_mesh {
namespace {

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

// The largest coordinate's magnitude; NaN stays NaN.
double Largest(const MeshStats& s) {
    double largest = 0;
    for (double v : {s.min.x, s.min.y, s.min.z, s.max.x, s.max.y, s.max.z}) {
        if (std::isnan(v)) return v;
        largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

}  // namespace

ScaleVerdict CheckScale(const MeshStats& shape, const MeshStats& scaled, double scale, bool floats, bool doubles) {
    ScaleVerdict v;
    const std::string at = "--scale " + Number(scale);
    const double largest = Largest(scaled);
    // Written as "not within" so that a NaN fails each test.
    if (!(largest <= std::numeric_limits<double>::max())) {
        v.refusal = at + " is too large: coordinates would not be finite";
    } else if (floats && !(largest <= std::numeric_limits<float>::max())) {
        v.refusal = at + " is too large for STL and PLY, which hold float coordinates: the largest would be " +
                    Number(largest) + ", beyond " + Number(std::numeric_limits<float>::max());
    } else if (!std::isfinite(scaled.volume)) {
        v.refusal = at + " is too large: the volume would not be finite as a double";
    }
    if (!v.refusal.empty()) return v;

    // Below the smallest normal number, a type keeps fewer digits than the
    // coil's size needs, down to none: the shape is lost, not the coil.
    std::string lost;
    auto add = [&](const std::string& what) { lost += (lost.empty() ? "" : "; ") + what; };
    if (largest > 0 && floats && largest < std::numeric_limits<float>::min()) {
        add("STL and PLY coordinates (float) lose precision or read 0");
    }
    if (largest > 0 && doubles && largest < std::numeric_limits<double>::min()) {
        add("coordinates as doubles (OBJ, SVG, --info) lose precision");
    }
    if (shape.volume != 0 && std::fabs(scaled.volume) < std::numeric_limits<double>::min()) {
        add("the volume falls below the smallest double and reads " + Number(scaled.volume));
    }
    if (!lost.empty()) v.warning = "at " + at + " the largest coordinate is " + Number(largest) + ": " + lost;
    const double fourth = largest * largest * largest * largest;
    v.checksHold = fourth >= std::numeric_limits<double>::min() && fourth <= std::numeric_limits<double>::max();
    return v;
}

}  // namespace spyr_mesh
