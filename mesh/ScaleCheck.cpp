#include "mesh/ScaleCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spyr_mesh {
namespace {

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

ScaleVerdict CheckScale(const MeshStats& shape, const MeshStats& scaled, double scale) {
    ScaleVerdict v;
    const double largest = Largest(scaled);
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // Written as "not within" so that a NaN fails each test.
    if (!(largest <= std::numeric_limits<double>::max())) {
        v.findings.push_back(MakeFinding(FindingCode::ScaleTooLarge, {scale}));
        return v;
    }
    if (!(largest <= kFloatMax)) {
        v.findings.push_back(MakeFinding(FindingCode::ScaleTooLargeForFloats, {scale, largest, kFloatMax}));
    }
    if (!std::isfinite(scaled.volume)) {
        v.findings.push_back(MakeFinding(FindingCode::VolumeTooLarge, {scale}));
        return v;
    }

    // Below the smallest normal number, a type keeps fewer digits than the
    // coil's size needs, down to none: the shape is lost, not the coil.
    if (largest > 0 && largest < std::numeric_limits<float>::min()) {
        v.findings.push_back(MakeFinding(FindingCode::FloatsSubnormal, {scale, largest}));
    }
    if (largest > 0 && largest < std::numeric_limits<double>::min()) {
        v.findings.push_back(MakeFinding(FindingCode::DoublesSubnormal, {scale, largest}));
    }
    if (shape.volume != 0 && std::fabs(scaled.volume) < std::numeric_limits<double>::min()) {
        v.findings.push_back(MakeFinding(FindingCode::VolumeSubnormal, {scale, largest, scaled.volume}));
    }
    const double fourth = largest * largest * largest * largest;
    v.checksHold = fourth >= std::numeric_limits<double>::min() && fourth <= std::numeric_limits<double>::max();
    return v;
}

}  // namespace spyr_mesh
