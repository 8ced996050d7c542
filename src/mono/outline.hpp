// Outline pictures: a gray threshold splits the picture into light and dark
// pixels, and a one-pixel line in the dark colour is drawn on the light side
// of every border between them. One level value also fills the dark regions.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "mono/rows.hpp"

namespace tessera::mono {

// The level values that take the discriminant threshold of the whole picture;
// the second also selects the filled style.
inline constexpr std::int32_t kOutlineAutomatic = 1;
inline constexpr std::int32_t kOutlineFilled = 16;

// The threshold T of a level value A: the discriminant threshold of the gray
// plane for A = 1 and A = 16, 17A - 16 (64-bit, may lie outside 0..255) for
// every other A.
std::int64_t outline_threshold(std::int32_t level, const std::uint8_t* gray, int width, int height);

// Reads every pixel of src into gray (W x H levels, gray mode 0..7), chooses
// T from level, and writes dark (0xRRGGBB) into dst where the outline falls; no
// other pixel is touched. A level g is light when g > T, dark when g < T, and
// neither when g = T. Neighbours (rows in memory order) are visited in the
// order (1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (-1, 1), (-1, -1), (1, -1);
// neighbours outside the picture do not exist.
//   Outline style (every level but 16): a light pixel with a dark existing
//   neighbour is painted.
//   Filled style (16): light pixels as above; a pixel that is not light walks
//   its neighbours in order with a counter n: a neighbour outside the picture
//   adds 1 and the walk goes on; a dark one adds 1 and paints when n is then 4;
//   any other edge neighbour ends the walk unpainted, any other diagonal one
//   paints when n is 4 and otherwise the walk goes on.
// src and dst have the same size and may be the same buffer: all of src is
// read before the first write.
void mono_outline(ConstPixelView src, PixelView dst, int mode, std::int32_t level, std::uint32_t dark,
                  std::uint8_t* gray);

}  // namespace tessera::mono

namespace tessera {

inline constexpr ParamDesc kMonoOutlineParams[] = {
    kFilledSourceParam,
    kFillLightParam,
    kFillDarkParam,
    kGrayModeParam,
    {Fetch::IntOr, Role::Level, 0, "level",
     "level A: 1 automatic threshold; 16 automatic threshold, dark regions filled; other: threshold 17A - 16"},
};

// Outline or filled-outline picture at a fixed or automatic gray threshold.
std::int32_t Mono_Outline(HostInfo* host);

}  // namespace tessera
