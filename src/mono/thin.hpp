// Two-tone thinning: block thresholds split the picture into a dark and a
// light class, small morphological steps clean the classes up, thinning
// reduces the object class to lines one pixel wide, and an output style paints
// the result in the light and dark colours or in ramp shades that tell the pass
// in which each pixel was removed.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"
#include "mono/gray.hpp"
#include "mono/rows.hpp"

namespace tessera::mono {

// Values of the class plane: the object class, the background class, and in
// between the pass label L (1..254) of a pixel thinning removed.
inline constexpr std::uint8_t kObject = 255;
inline constexpr std::uint8_t kBackground = 0;
inline constexpr int kLastThinningPass = 254;

// Whether a clean-up operation (1..10) grows or shrinks the dark class, and so
// needs a working copy of the plane; every other operation does nothing.
bool cleanup_uses_copy(std::int32_t operation);

// Whether an output style makes the dark class the object (styles 0 and 2).
inline bool dark_is_object(std::int32_t style) { return style == 0 || style == 2; }

struct ThinSettings {
  int mode = 0;               // gray conversion mode 0..7
  int blocks = 1;             // block count n, 1..min(W, H)
  std::int32_t cleanup = 0;   // clean-up operation 1..10, other: none
  std::int32_t repeat = 1;    // repetitions of growing and shrinking; <= 0: none
  std::int32_t thinning = 0;  // <= 0 none; 1 until a pass removes nothing; k >= 2 at most k - 1 passes
  std::int32_t style = 0;     // output style 0..3, other as 0 with the light class as object
};

// The clean-up steps on a class plane of 0 and 255 (neighbours k = 0..7 at
// (1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), rows in
// memory order, those outside the picture absent). dark is the value of the
// dark class, the other of 0 and 255 the light class.
//   drop-dark: in one in-place scan, a dark pixel with no dark neighbour turns light.
//   drop-light: the same with the classes exchanged.
//   grow-dark: repeat times, copy the plane, then every light pixel with a dark
//     neighbour in the copy turns dark.
//   shrink-dark: repeat times, every dark pixel with a light neighbour in the
//     copy turns light.
// Operations: 1 drop-dark; 2 drop-light; 3 grow-dark; 4 shrink-dark;
// 5 drop-dark, drop-light; 6 grow-dark, shrink-dark; 7 drop-dark, grow-dark;
// 8 drop-light, shrink-dark; 9 shrink-dark, drop-dark; 10 drop-dark,
// grow-dark, shrink-dark, drop-dark. copy holds W x H bytes when
// cleanup_uses_copy(operation) and repeat >= 1.
void clean_up(std::uint8_t* plane, int width, int height, std::int32_t operation, std::int32_t repeat,
              std::uint8_t dark, std::uint8_t* copy);

// Thins the object pixels (255) of a class plane. Pass L = 1, 2, ... scans in
// memory order and gives the label L to every object pixel P for which, with
// a[k] = 1 when neighbour k exists and is 255 or L and b[k] = 1 when it is
// 255 (a[8] = a[0]), and the connectivity number the count of k in
// {0, 2, 4, 6} with a[k] = 0 and (a[k + 1] = 1 or a[k + 2] = 1):
//   a[0] + a[2] + a[4] + a[6] < 4; more than one a[k] = 1; some b[k] = 1;
//   the connectivity number is 1; and it stays 1 with a[2] taken as 0 when
//   neighbour 2 is labelled L, and with a[4] taken as 0 when neighbour 4 is.
// before_pass runs before every pass (its result is ignored). The passes stop
// after one that removes nothing, after pass control - 1 when control >= 2,
// and after pass 254. control <= 0 does nothing. Returns the passes made.
int thin_plane(std::uint8_t* plane, int width, int height, std::int32_t control, RowHook before_pass);

// Paints a final class plane: pixels with v = 255 get G[0] in styles 0 and
// other; v != 255 get G[0] in style 1; every pixel gets G[255 - v] in style 2;
// v < 255 get G[v] in style 3. Other pixels are not touched.
void paint_classes(const std::uint8_t* plane, std::int32_t style, const Ramp& ramp, PixelView dst);

// The whole kernel: reads src into plane as gray levels (mode), replaces each
// level by its class value through the block thresholds (raw and smoothed:
// n x n bytes each; dark class below the threshold), cleans up (copy: W x H
// bytes when the clean-up needs it), thins, and paints dst. src and dst have
// the same size and may be the same buffer: all of src is read before the
// first write.
void two_tone_thin(ConstPixelView src, PixelView dst, const ThinSettings& settings, const Ramp& ramp,
                   std::uint8_t* plane, std::uint8_t* raw, std::uint8_t* smoothed, std::uint8_t* copy,
                   RowHook before_pass);

}  // namespace tessera::mono

namespace tessera {

inline constexpr ParamDesc kMonoTwoToneThinParams[] = {
    kFilledSourceParam,
    kFillLightParam,
    kFillDarkParam,
    kGrayModeParam,
    kBlocksParam,
    {Fetch::IntOr, Role::Option, 0, "cleanup",
     "clean-up 1..10: 1 drop dark dots, 2 drop light dots, 3 grow dark, 4 shrink dark, 5 = 1+2, 6 = 3+4, "
     "7 = 1+3, 8 = 2+4, 9 = 4+1, 10 = 1+3+4+1; other: none"},
    {Fetch::IntOr, Role::Count, 1, "repeat", "repeat count of growing and shrinking; 0 or less: they change nothing"},
    {Fetch::IntOr, Role::Option, 0, "thin",
     "thinning: 0 or less none; 1 until a pass removes nothing; k >= 2 at most k - 1 passes"},
    {Fetch::IntOr, Role::Option, 0, "style",
     "output style: 0 dark object painted dark; 1 light object, rest dark; 2 dark object shaded by pass; "
     "3 light object, rest shaded by pass; other: light object painted dark"},
};

// Two-tone picture by block thresholds, with clean-up and thinning.
std::int32_t Mono_TwoTone_Thin(HostInfo* host);

}  // namespace tessera
