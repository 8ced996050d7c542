// Canny edges: derivative-of-Gaussian kernels on a gray picture; a pixel is
// an edge where the gradient is strong enough and the second derivative along
// the gradient changes sign between the pixel and its neighbour one step along
// the gradient. Edge pixels take the edge colour, optionally cleaned up and,
// for the bold form, thickened by one pixel.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "edge/frame.hpp"
#include "filter/gauss.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"

namespace tessera::edge {

// The five kernel sums of one pixel.
struct CannySums {
  double ix = 0, iy = 0, ixy = 0, ixx = 0, iyy = 0;
};

// The sums at (x, y) of a packed W × H gray plane, the straightforward way:
// entry (i, j) of each kernel reads the level at column x + j − k and memory
// row y + i − k, a column outside replaced by x and a row outside by y; rows
// outer, columns inner, both ascending.
CannySums canny_sums_at(const std::uint8_t* gray, int width, int height, int x, int y,
                        const filter::DerivativeKernels& k);

// The direction code 0..7 of a gradient (Ix, Iy): the neighbour one step
// along it, rounded to eight directions (dx, dy) = (1, 0), (1, −1), (0, −1),
// (−1, −1), (−1, 0), (−1, 1), (0, 1), (1, 1), through an integer angle.
int canny_direction(double ix, double iy);

// The same code without the arc tangent where the ratio of the components
// decides it alone (all but a sliver next to 23 degrees).
int canny_direction_by_ratio(double ix, double iy);

// D = (Ixx × (Ix × Ix) + ((2 × Ixy) × Ix) × Iy + Iyy × (Iy × Iy)) /
//     (Ixx × Ixx + Iyy × Iyy), whose sign is the curvature along the gradient.
inline double canny_curvature(const CannySums& s) {
  return (s.ixx * (s.ix * s.ix) + ((2 * s.ixy) * s.ix) * s.iy + s.iyy * (s.iy * s.iy)) /
         (s.ixx * s.ixx + s.iyy * s.iyy);
}

// Cells of working room canny_edges takes for a picture width.
std::size_t canny_row_doubles(int width);
std::size_t canny_row_bytes(int width);

// The edge map of a gray plane: 255 where M = √(Ix × Ix + Iy × Iy) > threshold
// and D at the pixel times D at its neighbour along direction code d (centre
// substitution again) is negative, else 0. row_done runs after each row of
// sums (its result is ignored). doubles and bytes: the working room above.
void canny_edges(const std::uint8_t* gray, int width, int height, const filter::DerivativeKernels& k, double threshold,
                 const EdgeMap& map, double* doubles, std::uint8_t* bytes, RowHook row_done);

// The bold form's clean-up and thickening: modes 1 (isolated pixels) and 2
// (isolated pixels and pairs) first, then every 0 entry with a 255 neighbour
// in a copy of the map (copy: W × H bytes) becomes 255.
void canny_thicken(const EdgeMap& map, std::int32_t cleanup, std::uint8_t* copy);

}  // namespace tessera::edge

namespace tessera {

inline constexpr ParamDesc kEdgeCannyParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    {Fetch::IntOr, Role::Level, 5, "threshold", "threshold level t: the magnitude must pass 1.5 t - 0.15 s"},
    {Fetch::IntOr, Role::Amount, 1000, "scale",
     "smoothing scale s in thousandths (the kernels' variance); below 1 taken as 1", kAtLeastOne},
    {Fetch::IntOr, Role::Radius, 1, "radius", "kernel radius k, kernels 2k + 1 wide; clamped to 1..16", {1, 16}},
    {Fetch::IntOr, Role::Option, 0, "cleanup",
     "clean-up: 1 paint only pixels with an edge neighbour, 2 remove isolated pixels and pairs; other: none"},
    kGrayModeParam,
    kProgressParam,
};

inline constexpr ParamDesc kEdgeCannyBoldParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    kEdgeCannyParams[3],
    kEdgeCannyParams[4],
    kEdgeCannyParams[5],
    {Fetch::IntOr, Role::Option, 0, "cleanup",
     "clean-up before thickening: 1 remove isolated pixels, 2 remove isolated pixels and pairs; other: none"},
    kGrayModeParam,
    kProgressParam,
};

// One-pixel Canny edge lines.
std::int32_t Edge_Canny(HostInfo* host);
// Canny edge lines thickened by one pixel.
std::int32_t Edge_Canny_Bold(HostInfo* host);

}  // namespace tessera
