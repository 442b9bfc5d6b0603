// How a polygon's ProfileCount - 1 points are shared out among its edges.
// Measured data, not a formula: compare row by row with the printed table.
#ifndef SPYR_GEOMETRY_EDGECOUNTTABLE_H
#define SPYR_GEOMETRY_EDGECOUNTTABLE_H

#include <stdint.h>

namespace spyr {

// [level][corners - 3][edge]; level 0..6 for ProfileCount 5, 9, ..., 257.
// Edges past the polygon's last hold 0.
// clang-format off
inline constexpr int32_t EdgeCountTable[7][6][8] = {
    //  3 corners       4 corners          5 corners              6 corners                 7 corners                     8 corners
    {{ 1, 2, 1},     { 1, 1, 1, 1},     { 1, 1, 0, 1, 1},     { 1, 0, 1, 1, 0, 1},     { 1, 0, 1, 0, 1, 0, 1},     { 0, 1, 0, 1, 0, 1, 0, 1}},  //   5
    {{ 2, 4, 2},     { 2, 2, 2, 2},     { 2, 1, 2, 1, 2},     { 1, 2, 1, 1, 2, 1},     { 1, 1, 1, 2, 1, 1, 1},     { 1, 1, 1, 1, 1, 1, 1, 1}},  //   9
    {{ 6, 4, 6},     { 4, 4, 4, 4},     { 4, 2, 4, 2, 4},     { 2, 4, 2, 2, 4, 2},     { 2, 2, 2, 4, 2, 2, 2},     { 2, 2, 2, 2, 2, 2, 2, 2}},  //  17
    {{12, 8,12},     { 8, 8, 8, 8},     { 8, 4, 8, 4, 8},     { 4, 8, 4, 4, 8, 4},     { 4, 4, 4, 8, 4, 4, 4},     { 4, 4, 4, 4, 4, 4, 4, 4}},  //  33
    {{20,24,20},     {16,16,16,16},     {16, 8,16, 8,16},     {12, 8,12,12, 8,12},     { 8,12, 8, 8, 8,12, 8},     { 8, 8, 8, 8, 8, 8, 8, 8}},  //  65
    {{44,40,44},     {32,32,32,32},     {24,28,24,28,24},     {20,24,20,20,24,20},     {16,20,20,16,20,20,16},     {16,16,16,16,16,16,16,16}},  // 129
    {{84,88,84},     {64,64,64,64},     {52,52,48,52,52},     {44,40,44,44,40,44},     {36,36,36,40,36,36,36},     {32,32,32,32,32,32,32,32}},  // 257
};
// clang-format on

}  // namespace spyr

#endif
