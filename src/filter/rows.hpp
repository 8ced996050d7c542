// Parameter rows the smoothing and sharpening commands share beyond the
// common rows of host/params.hpp, with one wording each.
#pragma once

#include "host/params.hpp"

namespace tessera {

inline constexpr ParamDesc kFilterRadiusParam{
    Fetch::IntOr, Role::Radius, 1, "radius", "radius r: taps or window from -r to r; below 1 taken as 1", kAtLeastOne};
inline constexpr ParamDesc kCentreWeightParam{Fetch::IntOr,
                                              Role::Amount,
                                              5,
                                              "weight",
                                              "centre weight w: the centre counts about w times a neighbour; below 1 "
                                              "taken as 1",
                                              kAtLeastOne};
// The default 1000 is a sigma of 1 pixel. At 0.001 pixel a direct neighbour's weight is
// exp(-500000), which underflows to 0, so only the centre counts.
inline constexpr ParamDesc kSigmaParam{Fetch::IntOr, Role::Amount, 1000, "sigma",
                                       "standard deviation of the Gaussian in thousandths of a pixel; negative as its "
                                       "absolute value, 0 as 1 (a copy)"};
// The counts are the lattice points of the discs in median_disc_r2 and must change with that
// table: size 0 has R² = 1, the centre and its four edge neighbours, 5 pixels; size 2 has R² = 5,
// 21 pixels.
inline constexpr ParamDesc kDiscSizeParam{Fetch::IntOr, Role::Option, 1, "size",
                                          "disc size 0..8: 5, 9, 21, 37, 69, 97, 137, 177 or 221 pixels; other values "
                                          "as 1 (the 3 x 3 square)"};
// At the default gain an excess of 51 already gives the full 255.
inline constexpr ParamDesc kLineGainParam{Fetch::IntOr, Role::Amount, 5, "gain",
                                          "gain k of the line strength min(255, k x e), e the excess of the brightest "
                                          "neighbour's gray level; negative acts as 0"};
inline constexpr ParamDesc kThousandthsStrengthParam{Fetch::IntOr, Role::Amount, 10, "strength",
                                                     "strength k in thousandths; 0 copies, negative softens"};
// The comparison is strict, so the default 5 takes differences of 0 to 4, and 1 takes only pixels
// equal to the centre.
inline constexpr ParamDesc kDifferenceThresholdParam{
    Fetch::IntOr, Role::Level, 5, "threshold",
    "difference threshold H: a ray pixel is taken while every channel differs from the centre by less than H; 0 or "
    "below takes none"};
// In edge_blend a strength of 255 gives the source pixel back and 0 keeps the smoothed one.
inline constexpr ParamDesc kEdgeRestoreParam{
    Fetch::IntOr, Role::Option, 0, "restore",
    "non-zero blends the result back towards the source by the Sobel edge strength"};

}  // namespace tessera
