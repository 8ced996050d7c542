// Neighbourhood sharpening: a pixel pushed away from its neighbours' mean
// (Filter_Sharpness), moved by its most different neighbour
// (Filter_Sharp_KORVANEL), or raised by the most it exceeds a neighbour
// (Filter_Ravevor_Ezuzo). Per channel, p the pixel's value, only neighbours
// inside the picture, results stored (clamped to 0..255, truncated):
//   Sharpness: n neighbours of the chosen set summing to S; p + k × (n p − S).
//   Sharp_KORVANEL: hi = 0, lo = 255, each difference d raises hi or lowers
//     lo; d = p − q over the four edge neighbours (r < 1) or q − p over the
//     (2r + 1)² square without the centre; e = hi when hi >= |lo|, else lo;
//     p + k × e.
//   Ravevor_Ezuzo: e = max(0, p − q) over the four edge neighbours (radius 0)
//     or the disc dx² + dy² <= d² without the centre; p + k × e.
// The source may be the target: pixels are written in buffer order, so
// neighbours earlier in the buffer are read already replaced, while a
// pixel's own bytes are read before they are written.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "filter/rows.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

// src and dst may be the same pixels.
void sharpness(ConstPixelView src, PixelView dst, double k, std::int32_t selector);
void sharp_korvanel(ConstPixelView src, PixelView dst, double k, std::int64_t r);
void ravevor_ezuzo(ConstPixelView src, PixelView dst, double k, std::int64_t d);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterSharpnessParams[] = {
    kSourceParam,
    kThousandthsStrengthParam,
    {Fetch::IntOr, Role::Option, 1, "neighbours",
     "neighbourhood: 0 the four edge neighbours, 2 the 3 x 3 ring and the four at distance 2, 3 the 5 x 5 square "
     "without corners, 4 the 5 x 5 square; other values the 3 x 3 ring"},
};
inline constexpr ParamDesc kFilterSharpKorvanelParams[] = {
    kSourceParam,
    kThousandthsStrengthParam,
    {Fetch::IntOr, Role::Radius, 1, "radius",
     "below 1: the four edge neighbours, pushed away from; 1 or more: the (2r + 1) x (2r + 1) square, moved towards"},
};
inline constexpr ParamDesc kFilterRavevorEzuzoParams[] = {
    kSourceParam,
    {Fetch::IntOr, Role::Amount, 10, "strength",
     "strength k in hundredths; 0 copies, negative darkens (-100: the minimum of the disc)"},
    {Fetch::IntOr, Role::Radius, 1, "radius",
     "disc radius d: 0 and 1 the four edge neighbours, more the disc dx² + dy² <= d²; negative taken as 0",
     kNonNegative},
};

std::int32_t Filter_Sharpness(HostInfo* host);
std::int32_t Filter_Sharp_KORVANEL(HostInfo* host);
std::int32_t Filter_Ravevor_Ezuzo(HostInfo* host);

}  // namespace tessera
