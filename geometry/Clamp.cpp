#include "geometry/Clamp.h"

#include <stdint.h>

#include "settings/Int32.h"

namespace spyr {
namespace {

// width / 2 rounded to the nearest integer, a tie to the even neighbour.
int32_t HalfRoundedToEven(int32_t width) {
    const int64_t w = width;
    const int64_t low = (w - (w & 1)) / 2;  // floor(w / 2)
    if ((w & 1) == 0 || (low & 1) == 0) return static_cast<int32_t>(low);
    return static_cast<int32_t>(low + 1);
}

void ClampDiameter(int32_t width, int32_t& diameter) {
    const int32_t limit = WrapSub(254, width);
    if (limit < diameter) diameter = limit;
}

// The lower bound first, so the upper one wins when they cross.
void ClampHeight(int32_t width, int32_t& z) {
    const int32_t h = HalfRoundedToEven(width);
    if (z < h) z = h;
    const int32_t upper = WrapSub(255, h);
    if (upper < z) z = upper;
}

}  // namespace

void ClampSettings(ShapeSettingsRecord& s) {
    ClampDiameter(s.WidthTop, s.DemtTop);
    ClampDiameter(s.WidthBtm, s.DemtBtm);
    ClampHeight(s.WidthTop, s.ZPosTop);
    ClampHeight(s.WidthBtm, s.ZPosBtm);
}

}  // namespace spyr
