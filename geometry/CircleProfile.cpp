#include "platform/Maths.h"

#include "geometry/Pi.h"
#include "geometry/wiSet.h"

namespace spyr {

// Starts at the lowest point (0, -1) and runs towards x = -1 first.
void CircleProfile(int profileCount, ProfileBuffer& profile) {
    for (int i = 0; i < profileCount - 1; ++i) {
        const double theta = 2.0 * kPi * i / (profileCount - 1);
        profile[i] = {-Sin(theta), -Cos(theta)};
    }
}

}  // namespace spyr
