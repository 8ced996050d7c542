// Two-tone dithering: error diffusion with twelve kernels and ordered
// dithering against sixteen threshold matrices (tables in dither_tables.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "mono/diffusion.hpp"
#include "mono/rows.hpp"

namespace tessera::mono {

// Error diffusion through the engine of mono/diffusion.hpp with kernel
// kDiffusionKernels[kernel_index]. Rows go in memory order (bottom row first),
// or top row first when top_first; each row left to right. `cells` holds
// diffusion_cells(kernel_index, width) zeroed accumulators. The quantiser:
// g = gray level in `mode`, l = g + a; l <= 127 is dark with error l,
// otherwise light with error l - 255. Every pixel of dst gets the dark or the
// light colour (0xRRGGBB); row padding is left alone. src and dst have the
// same size and may be the same buffer.
void diffuse_two_tone(ConstPixelView src, PixelView dst, int mode, int kernel_index, bool top_first,
                      std::uint32_t light, std::uint32_t dark, std::span<std::int32_t> cells);

// Ordered dithering, matrix kThresholdMatrices[matrix_index] (f x f), anchored
// at the top-left corner: the pixel in column x of picture row y from the top
// is dark when its gray level in `mode` is at most T[y mod f][x mod f]. Every
// pixel of dst gets the dark or the light colour (0xRRGGBB); row padding is
// left alone. src and dst have the same size and may be the same buffer.
void pattern_two_tone(ConstPixelView src, PixelView dst, int mode, int matrix_index, std::uint32_t light,
                      std::uint32_t dark);

}  // namespace tessera::mono

namespace tessera {

inline constexpr ParamDesc kMonoErrorDiffusionParams[] = {
    kFilledSourceParam,
    kFillLightParam,
    kFillDarkParam,
    kGrayModeParam,
    {Fetch::IntOr, Role::Option, 0, "kernel",
     "0 Floyd-Steinberg, 1 Jarvis-Judice-Ninke, 2 Burkes, 3 Sierra Lite, 4 two-row Sierra, 5 Sierra, 6 Stucki, "
     "7 row carry, 8 column carry, 9 four-weight, 10 Stevenson-Arce; other values the wide 7 x 4 kernel"},
    {Fetch::IntOr, Role::Option, 0, "direction", "0 bottom row first (memory order); other values top row first"},
};

inline constexpr ParamDesc kMonoPatternDitherParams[] = {
    kFilledSourceParam,
    kFillLightParam,
    kFillDarkParam,
    kGrayModeParam,
    {Fetch::IntOr, Role::Option, 0, "pattern",
     "threshold matrix 2..16 (2 Bayer 8 x 8, 3 Bayer 4 x 4, 11 Bayer 2 x 2, others fixed 3 x 3 to 5 x 5); "
     "other values the 16 x 16 Bayer matrix"},
};

std::int32_t Mono_Error_Diffusion(HostInfo* host);
std::int32_t Mono_PatternDither(HostInfo* host);

}  // namespace tessera
