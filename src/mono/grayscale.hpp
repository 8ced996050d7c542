// Gray pictures: 256 levels, or 16 levels by plain quantisation, an ordered
// 4 x 4 dither or error diffusion, each painted through the two-colour ramp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "mono/diffusion.hpp"
#include "mono/gray.hpp"

namespace tessera::mono {

// Pointwise kernel of every gray-level command: for each pixel of src, v =
// its gray level in mode `mode`, w = map[v] (v without a map), and the pixel
// of dst at the same position gets ramp entry w (blue, green, red). src and
// dst have the same size; they may be the same buffer (each pixel is read
// before it is written). Row padding is left alone.
void paint_gray_ramp(ConstPixelView src, PixelView dst, int mode, const LevelMap* map, const RampPaint& ramp);

// The 16-level map of plain quantisation: entry v is clamp(17 × ((v + bias) / 17)),
// with bias >= 0 and the sum in 64 bits.
LevelMap gray16_plain_map(std::int32_t bias);

// The ordered dither offset of column x in memory row y (odd values -7..7,
// period 4 in both directions, anchored at the first pixel in memory).
constexpr int gray16_dither_offset(int x, int y) { return 8 * ((x ^ y) & 1) + 4 * (y & 1) + ((x ^ y) & 2) - 7; }

// Ordered 16 levels: dst pixel = ramp[clamp(17 × ((v + t + bias) / 17))], t the
// dither offset of the pixel, the sum in 64 bits. In place allowed.
void paint_gray16_ordered(ConstPixelView src, PixelView dst, int mode, const RampPaint& ramp, std::int32_t bias);

// Number of accumulators error diffusion needs for a picture width: two rows
// of width + 2 cells (the Floyd-Steinberg kernel of mono/diffusion.hpp).
std::size_t gray16_error_cells(int width);

// Error-diffused 16 levels through the engine of mono/diffusion.hpp with the
// Floyd–Steinberg kernel (weights in sixteenths), rows in memory order, each
// left to right. `cells` holds gray16_error_cells(width) zeroed accumulators.
// The quantiser: u = v + a; level = clamp(17 × ((u + bias) / 17)); the pixel
// gets ramp[level]; the error is u − level. Accumulators wrap as 32-bit
// integers. In place allowed.
void paint_gray16_diffused(ConstPixelView src, PixelView dst, int mode, const RampPaint& ramp, std::int32_t bias,
                           std::span<std::int32_t> cells);

}  // namespace tessera::mono

namespace tessera {

inline constexpr ParamDesc kMonoGrayscaleParams[] = {
    kSourceParam,
    kLightParam,
    kDarkParam,
    kGrayModeParam,
};

inline constexpr ParamDesc kMonoGrayscale16Params[] = {
    kSourceParam,
    kLightParam,
    kDarkParam,
    kGrayModeParam,
    {Fetch::IntOr, Role::Level, 0, "bias", "added to the gray level before quantisation; negative taken as 0",
     kNonNegative},
    {Fetch::IntOr, Role::Option, 0, "spread", "1 ordered dither, 2 error diffusion, other plain quantisation"},
};

std::int32_t Mono_Grayscale(HostInfo* host);
std::int32_t Mono_Grayscale_16(HostInfo* host);

}  // namespace tessera
