// Mean filters with a weighted centre: the clipped square window through
// running sums, and the disc window summed directly.
//
// Filter_Mean, per channel, n the pixels of the clipped (2r + 1)² window, S
// their sum and p the centre: k = floor(n × w / ((2r + 1)² + 1)) and the output
// is floor((S + k × p) / (n + k)), all in exact integers (64 bits and wider
// where 32 would overflow).
//
// Filter_Mean_Circle_Mask, per channel, n the in-picture pixels with
// dx² + dy² <= r², S their sum, A = π × (r × r) (r × r an integer):
// k = (w × n) / A and the output is trunc((S + k × p) / (n + k)) in double
// precision; a window holding one value throughout gives that value.
#pragma once

#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "filter/rows.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

// w >= 1, r >= 1. columns: window_columns(width, 3) cells for sums in constant
// time per pixel, or empty (the same result at a cost that grows with r).
void mean_square(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r, std::span<std::int64_t> columns);

// w >= 1, r >= 1. Only the part of the disc inside the picture is visited.
void mean_disc(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterMeanParams[] = {kSourceNotActiveParam, kCentreWeightParam, kFilterRadiusParam};
inline constexpr ParamDesc kFilterMeanCircleMaskParams[] = {kSourceNotActiveParam, kCentreWeightParam,
                                                            kFilterRadiusParam};

std::int32_t Filter_Mean(HostInfo* host);
std::int32_t Filter_Mean_Circle_Mask(HostInfo* host);

}  // namespace tessera
