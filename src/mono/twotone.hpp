// Two-tone pictures: every pixel whose gray level lies below its threshold
// becomes the dark colour; the others keep the light colour the command has
// filled the target with. The thresholds come from discriminant analysis over
// a block grid, from the mean of a window, or from the sum of a window's
// differences to the pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "mono/rows.hpp"

namespace tessera::mono {

// Block thresholds. Reads every pixel of src into gray (W x H levels) with
// gray mode 0..7, then computes the discriminant threshold of each of the
// n x n blocks into raw (n x n) and, for n >= 2, smooths them over
// neighbouring blocks into smoothed (n x n). Writes dark (0xRRGGBB) into every
// dst pixel whose level is below its block's threshold; other pixels are not
// touched. 1 <= n <= min(W, H). src and dst have the same size and may be the
// same buffer: all of src is read before the first write.
void two_tone_blocks(ConstPixelView src, PixelView dst, int mode, int n, std::uint32_t dark, std::uint8_t* gray,
                     std::uint8_t* raw, std::uint8_t* smoothed);

// One block over the whole picture, every pixel written: reads src into gray
// (W x H levels) with gray mode 0..7 and counts the levels in the same pass,
// takes the discriminant threshold of the counts and writes dark (0xRRGGBB)
// into the dst pixels below it and light into all others. On a dst filled
// with light this is two_tone_blocks with n = 1. pairs is room for
// kLevelPairs counters; each further worker takes its own, and when that
// cannot be had one worker counts everything. src and dst have the same size
// and may be the same buffer: all of src is read before the first write.
inline constexpr std::size_t kLevelPairs = 65536;
void two_tone_whole(ConstPixelView src, PixelView dst, int mode, std::uint32_t light, std::uint32_t dark,
                    std::uint8_t* gray, std::span<std::uint32_t> pairs);

// Paints dark (0xRRGGBB) into each of count pixels at bgr whose level is
// below threshold (any int: 0 or less paints none, above 255 all); the other
// pixels keep their bytes. A select a vector of pixels at a time.
void paint_dark_below(const std::uint8_t* levels, int count, int threshold, std::uint32_t dark, std::uint8_t* bgr);

// Writes each of count pixels at bgr: dark (0xRRGGBB) where the level is below
// threshold (any int, as above), light elsewhere. The pixels are not read.
void paint_two_colours(const std::uint8_t* levels, int count, int threshold, std::uint32_t light, std::uint32_t dark,
                       std::uint8_t* bgr);

// Which window rule a radius selects: the whole picture when r <= 0 or when
// r >= W - 1 and r >= H - 1; a (2r + 1) x (2r + 1) window clipped at the edges
// otherwise.
bool uses_whole_picture(std::int32_t r, int width, int height);

// Mean threshold. Reads src into gray as above. With S the sum and k the
// count of the window's levels (64-bit; the window rule LeftOut of
// host/window.hpp, columns its column room or empty), the threshold is
// m = S / k, or 128 when m is 0; dst gets dark where the level g < threshold.
// Whole-picture rule: S over the whole picture, k = W x H.
void two_tone_average(ConstPixelView src, PixelView dst, int mode, std::int32_t r, std::uint32_t dark,
                      std::uint8_t* gray, std::span<std::int64_t> columns);

// Difference threshold. As two_tone_average, but dark where g < S - k x g
// (signed, 64-bit): the level is below the sum of the differences between the
// window's levels and its own.
void two_tone_laplacian(ConstPixelView src, PixelView dst, int mode, std::int32_t r, std::uint32_t dark,
                        std::uint8_t* gray, std::span<std::int64_t> columns);

}  // namespace tessera::mono

namespace tessera {

inline constexpr ParamDesc kMonoTwoToneParams[] = {
    kFilledSourceParam, kFillLightParam, kFillDarkParam, kGrayModeParam, kBlocksParam,
};

inline constexpr ParamDesc kMonoTwoToneAverageParams[] = {
    kFilledSourceParam, kFillLightParam, kFillDarkParam, kGrayModeParam, kWindowRadiusParam,
};

inline constexpr ParamDesc kMonoTwoToneLaplacianParams[] = {
    kFilledSourceParam, kFillLightParam, kFillDarkParam, kGrayModeParam, kWindowRadiusParam,
};

// Two-tone picture by discriminant thresholds over n x n blocks.
std::int32_t Mono_TwoTone(HostInfo* host);
// Two-tone picture by the mean level of a window or of the whole picture.
std::int32_t Mono_TwoTone_Average(HostInfo* host);
// Two-tone picture by the summed differences of a window to each pixel.
std::int32_t Mono_TwoTone_Laplacian(HostInfo* host);

}  // namespace tessera
