// Sobel edges: the gradient of a gray picture over a 3 × 3 neighbourhood or
// over square rings up to 15 × 15, its magnitude scaled into a strength.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "edge/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::edge {

// Neighbourhood size of a script value: 0..7 kept, every other value 1.
inline int sobel_size(std::int32_t k) { return k >= 0 && k <= 7 ? static_cast<int>(k) : 1; }

// The weight total T of a neighbourhood size: 8 for size 0, 4k² + 12k for k.
inline int sobel_weight_total(int size) { return size == 0 ? 8 : 4 * size * size + 12 * size; }

// Gradients (Gx, Gy) of the pixel (x, y) of a packed W × H gray plane over
// the neighbourhood of size 0..7 (0 the 4-neighbour cross, k every offset with
// 1 <= max(|dx|, |dy|) <= k). An offset of ring q = max(|dx|, |dy|) weighs
// wx = sign(dx) × (2 if dy = 0 else 1) when |dx| = q, else 0, and likewise wy.
// Border rule: a column outside the picture is replaced by x, a row outside
// by y (the centre's, not the nearest edge's). Size 1 is the 3 × 3 Sobel
// kernel. The straightforward form, also used at the borders.
struct Gradient {
  std::int64_t gx = 0, gy = 0;
};
Gradient sobel_gradient_at(const std::uint8_t* gray, int width, int height, int x, int y, int size);

// Edge_Sobel: m = trunc(√(Gx² + Gy²)) (double square root) at size 1, the
// strength (m × gain) >> 4 (64-bit) painted when at least 1, taken as 255
// above. gain >= 1. dst holds the ramp's background (the cleared screen):
// interior pixels of strength 0 are written with ramp entry 0, which is that
// background. scratch holds 2 × width 32-bit cells.
void sobel_edges(const std::uint8_t* gray, int width, int height, std::int64_t gain, const EdgeRamp& ramp,
                 PixelView dst, std::int32_t* scratch);

// Edge_Sobel_EX: m as above at size 0..7 (64-bit squares), the strength
// (m × factor) / T, truncating, painted when at least 1, taken as 255 above.
// factor >= 1. scratch holds 4 × (width + 1) 32-bit cells: the interior
// runs over column and row sums, in time linear in the size per pixel.
void sobel_ex_edges(const std::uint8_t* gray, int width, int height, int size, std::int64_t factor,
                    const EdgeRamp& ramp, PixelView dst, std::int32_t* scratch);

}  // namespace tessera::edge

namespace tessera {

inline constexpr ParamDesc kEdgeSobelParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    {Fetch::IntOr, Role::Amount, 5, "gain", "gain g: strength (magnitude x g) / 16; below 1 taken as 1", kAtLeastOne},
    kGrayModeParam,
};

inline constexpr ParamDesc kEdgeSobelExParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    {Fetch::IntOr, Role::Amount, 5, "gain",
     "gain g: strength (magnitude x 3g) / T, T the weight total; 3g below 1 taken as 1"},
    {Fetch::IntOr, Role::Option, 1, "size",
     "neighbourhood size k: rings 1..k around the centre, 0 the 4-neighbour cross; outside 0..7 taken as 1"},
    kGrayModeParam,
};

// 3 x 3 Sobel gradient edges of a gray picture.
std::int32_t Edge_Sobel(HostInfo* host);
// Sobel-like gradient edges over square rings up to 15 x 15.
std::int32_t Edge_Sobel_EX(HostInfo* host);

}  // namespace tessera
