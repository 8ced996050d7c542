// Partial grayscale and the artistic view.
//
// partial_grayscale: pixels that resemble a reference colour (inside a
// tolerance box and with the reference's dominant channels) keep their colour
// and the rest turn gray through a tone curve per channel, or the reverse.
//
// artistic_view: a mode filter; each pixel takes the colour of the neighbour
// whose luminance first reaches the highest count in a disc around it.
#pragma once

#include <array>
#include <cstdint>

#include <tessera/abi.h>

#include "effect/rows.hpp"
#include "host/params.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"
#include "mono/gray.hpp"

namespace tessera::effect {

// Dominance classes of a reference colour, decided in this order with strict
// comparisons: 1 red above both others, 2 green, 3 blue, 4 green = blue above
// red, 5 red = blue above green, 6 red = green above blue, else 0. A pixel
// matches class 1 when R > G and R > B, 2 when G > R and G > B, 3 when B > R
// and B > G, 4 when G > R and B > R, 5 when R > G and B > G, 6 when R > B and
// G > B; every pixel matches class 0.
int dominance_class(std::int32_t r, std::int32_t g, std::int32_t b);
bool matches_class(int cls, int r, int g, int b);

// The tone curve of c thousandths: T[v] = trunc(255 × (v × 0.00392156862745098)^e
// + 0.5) with e = 1 / (c × 0.001), clamped to 0..255 (NaN as 0).
mono::LevelMap tone_curve(std::int32_t c);

struct PartialGray {
  int lo[3], hi[3];  // the box, blue, green, red, each bound clamped to 0..255
  int cls = 0;       // dominance class of the reference
  bool gray_selected = false;
  mono::LevelMap curve[3];  // blue, green, red
};
// Each pixel: selected when inside the box and matching the class; mode 0
// copies the selected and grays the rest, other modes the reverse. Gray:
// Y = (601 G + 306 R + 117 B) >> 10 and the pixel (T_B[Y], T_G[Y], T_R[Y]).
// src may be dst.
void partial_grayscale(ConstPixelView src, PixelView dst, const PartialGray& p);

// The disc offsets, in table order (ties go to the earlier entry), dx in
// columns and dy in memory rows (upwards on the screen).
struct DiscOffset {
  int dx, dy;
};
inline constexpr int kDiscOffsets = 221;
extern const DiscOffset kDisc[kDiscOffsets];

// The first N entries for a size selector: 1..7 give 21, 37, 69, 97, 137,
// 177, 221 (the discs of r² 5, 10, 20, 29, 41, 53, 68); other values 9.
int disc_entries(std::int32_t selector);

// Rows in memory order: luma (W x H) first receives the luminance of the
// source; per pixel the histogram of the luminance of the first `entries`
// offsets inside the picture is counted in table order, and the entry at
// which a bin first exceeds the best count so far gives the source pixel
// whose colour, posterised (common.hpp), is written. after_row runs after
// every row. src and dst differ.
void artistic_view(ConstPixelView src, PixelView dst, int entries, std::int32_t level, std::uint8_t* luma,
                   RowHook after_row);

}  // namespace tessera::effect

namespace tessera {

inline constexpr ParamDesc kEffectPartialGrayscaleParams[] = {
    kSourceParam,
    {Fetch::IntOr, Role::Option, 0, "mode",
     "0 keeps the selected colours and grays the rest; other values the reverse"},
    {Fetch::IntOr, Role::Level, 0, "red", "reference red"},
    {Fetch::IntOr, Role::Level, 0, "green", "reference green"},
    {Fetch::IntOr, Role::Level, 0, "blue", "reference blue"},
    {Fetch::IntOr, Role::Level, 0, "red_tolerance", "red tolerance: the box's red is red -/+ it, within 0..255"},
    {Fetch::IntOr, Role::Level, 0, "green_tolerance",
     "green tolerance: the box's green is green -/+ it, within 0..255"},
    {Fetch::IntOr, Role::Level, 0, "blue_tolerance", "blue tolerance: the box's blue is blue -/+ it, within 0..255"},
    {Fetch::IntOr, Role::Amount, 1000, "red_curve",
     "red tone curve of the gray in thousandths: exponent 1000 / c; results clamped to 0..255"},
    {Fetch::IntOr, Role::Amount, 1000, "green_curve",
     "green tone curve of the gray in thousandths: exponent 1000 / c; results clamped to 0..255"},
    {Fetch::IntOr, Role::Amount, 1000, "blue_curve",
     "blue tone curve of the gray in thousandths: exponent 1000 / c; results clamped to 0..255"},
};

inline constexpr ParamDesc kEffectArtisticViewParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Option, 5, "size",
     "neighbourhood 1..7: discs of 21, 37, 69, 97, 137, 177 or 221 pixels; other values the 3 x 3 square"},
    kPosteriseParam(5),
    kProgressParam,
};

std::int32_t Effect_Partial_Grayscale(HostInfo* host);
std::int32_t Effect_ArtisticView(HostInfo* host);

}  // namespace tessera
