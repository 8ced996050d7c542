// Difference filters: each pixel averaged with the pixels its eight rays
// accept (every channel differing from the pixel's by less than H), plainly
// (Filter_Diff_Mean_Easy, integers) or with Gaussian ray weights
// (Filter_Diff_Gauss_Easy); optionally blended back towards the source by the
// Sobel edge strength where at least one pixel besides the centre was taken.
// See rays.hpp for the rays, the weights and the edge strength.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "filter/rays.hpp"
#include "filter/rows.hpp"

namespace tessera::filter {

// r >= 1.
void diff_mean(ConstPixelView src, PixelView dst, std::int32_t threshold, std::int64_t r, bool restore);
void diff_gauss(ConstPixelView src, PixelView dst, const RayTables& t, std::int32_t threshold, std::int64_t r,
                bool restore);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterDiffMeanEasyParams[] = {
    kSourceNotActiveParam,
    kDifferenceThresholdParam,
    {Fetch::IntOr, Role::Radius, 1, "reach", "reach r, steps along each ray; below 1 refused with -5"},
    kEdgeRestoreParam,
};
inline constexpr ParamDesc kFilterDiffGaussEasyParams[] = {
    kSourceNotActiveParam,
    kSigmaParam,
    kDifferenceThresholdParam,
    {Fetch::IntOr, Role::Radius, 1, "reach", "reach r, steps along each ray; below 1 taken as 1", kAtLeastOne},
    kEdgeRestoreParam,
};

std::int32_t Filter_Diff_Mean_Easy(HostInfo* host);
std::int32_t Filter_Diff_Gauss_Easy(HostInfo* host);

}  // namespace tessera
