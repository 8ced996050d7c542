// Gaussian glow and halo.
//
// effect_gaussian: a separable Gaussian blur limited to a rectangle and to
// the pixels a mask admits, with an optional 3 x 3 softening of the pure-white
// mask pixels (filter/gauss.hpp has the table and the passes).
//
// halo and halo_rgb: pixels at or above a threshold T spread over the shape
// of a kernel picture (rx, ry its half sizes; a kernel pixel's blue, green and
// red bytes are the weights of the channels, all three 0 outside the shape),
// and every pixel they reach is blended in the light domain (common.hpp): per
// channel, over the neighbours (x + dx, y + dy) inside the picture, dy from
// −ry to ry and in each dx from −rx to rx, with the kernel turned half a turn
// (weight at kernel position (kw − 1 − rx − dx, kh − 1 − ry − dy)), a bright
// neighbour adds its own value and any other one the pixel's own value; the
// weighted log mean, or the source value when the weights add up to 0.
// Positions are buffer coordinates (column, memory row).
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "effect/common.hpp"
#include "effect/rows.hpp"
#include "filter/gauss.hpp"
#include "host/params.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"

namespace tessera::effect {

// The blur of effect_gaussian. dst already holds the source picture; mask
// (W x H bytes, memory rows packed: 0 black, 1 any other colour, 2 pure
// white) may be null. Rectangle: columns x0..x1 − 1 and memory rows
// y0..y1 − 1 inside the picture. t is the table of the radius; inter holds
// dst.bytes(); sums holds max(width, height) doubles (used without a mask).
struct GaussianSettings {
  double sigma = 1;
  std::int64_t radius = 1;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool soften_white = false;  // the third pass (with a mask)
};

void effect_gaussian(ConstPixelView src, PixelView dst, const std::uint8_t* mask, const GaussianSettings& s,
                     const filter::GaussTable& t, std::uint8_t* inter, double* sums);

// The kernel picture of the halo and its half sizes (both >= 1).
struct HaloKernel {
  ConstPixelView pixels;
  int rx = 1, ry = 1;
};

// The halo: brightness by gray mode `measure` (mono/gray.hpp), into bright
// (W x H bytes); reach (W x H bytes, zeroed) marks the pixels reached. Pass 1
// (rows in memory order) stores the brightness and spreads every pixel whose
// brightness is at least T: each target inside with a non-black kernel pixel
// at (rx + dx, ry + dy) is marked. Pass 2 copies the unmarked pixels and
// blends the marked ones (a neighbour is bright when its brightness is at
// least T). before_row runs at the start of every row of both passes; a true
// result stops the halo (returns false; pass-2 rows before it stay written).
bool halo(ConstPixelView src, PixelView dst, const HaloKernel& k, int threshold, int measure, const LightTable& t,
          std::uint8_t* bright, std::uint8_t* reach, RowHook pass1_row, RowHook pass2_row);

// The same per channel: a pixel spreads when any channel is at least T and
// sets, in each target whose bits are not all set, the bit (1 blue, 2 green,
// 4 red) of every channel whose kernel byte is not 0 and whose own value is at
// least T. Pass 2 blends only the channels whose bit is set; a neighbour is
// bright in channel c when its channel c is at least T.
bool halo_rgb(ConstPixelView src, PixelView dst, const HaloKernel& k, int threshold, const LightTable& t,
              std::uint8_t* reach, RowHook pass1_row, RowHook pass2_row);

}  // namespace tessera::effect

namespace tessera {

inline constexpr ParamDesc kEffectGaussianParams[] = {
    kSourceParam,
    {Fetch::IntOr, Role::Amount, 1000, "sigma", "Gaussian sigma in thousandths; 0 acts as 1 (a copy)"},
    {Fetch::IntOr, Role::Radius, 1, "radius", "kernel radius r; below 1 taken as 1", kAtLeastOne},
    {Fetch::IntOr, Role::Position, 0, "x", "rectangle left; outside the picture taken as 0"},
    {Fetch::IntOr, Role::Position, 0, "y", "rectangle top, in rows from the top; outside the picture taken as 0"},
    with_size_default({Fetch::IntOr, Role::Size, 0, "width",
                       "rectangle width; below 0 or above the picture's width taken as the width"},
                      SizeDefault::Width),
    with_size_default({Fetch::IntOr, Role::Size, 0, "height",
                       "rectangle height; below 0 or above the picture's height taken as the height"},
                      SizeDefault::Height),
    {Fetch::IntOr, Role::Screen, 0, "mask",
     "mask screen of the source's size: only its non-black pixels are blurred and blurred from; 0 none"},
    {Fetch::IntOr, Role::Option, 0, "soften",
     "with a mask, non-zero softens the pure-white mask pixels once more with a 3 x 3 Gaussian"},
};

inline constexpr ParamDesc kHaloKernelParam{
    Fetch::IntOr, Role::Screen, 25, "kernel",
    "kernel screen, at least 3 x 3: its picture is the bloom shape, its channels the weights"};
inline constexpr ParamDesc kHaloAmountParam{
    Fetch::IntOr, Role::Level, 50, "amount", "bloom amount m, 0..255: pixels at or above 255 - m spread",
    Range{0, 255}};

inline constexpr ParamDesc kEffectHaloParams[] = {
    kSourceNotActiveParam, kHaloKernelParam, kHaloAmountParam, kLightStrengthParam, kGrayModeParam, kProgressParam,
};

inline constexpr ParamDesc kEffectHaloRgbParams[] = {
    kSourceNotActiveParam, kHaloKernelParam, kHaloAmountParam, kLightStrengthParam, kProgressParam,
};

std::int32_t Effect_Gaussian(HostInfo* host);
std::int32_t Effect_Halo(HostInfo* host);
std::int32_t Effect_Halo_RGB(HostInfo* host);

}  // namespace tessera
