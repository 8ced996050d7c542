// The edge-drawing frame every edge command shares: the edge ramp, the edge
// map with its clean-up, the painting of strengths, the parameter rows and the
// clamp of double values into strengths.
//
// An edge command clears the active screen to a background colour Bg, finds
// an edge strength 0..255 for every pixel and paints each pixel of strength
// s >= 1 with entry s of the edge ramp, which runs from Bg (entry 0) to the
// edge colour Fg (entry 255); pixels of strength 0 keep the background.
//
// Edge ramp, per channel: entry s = Bg − trunc((s + 1) × (Bg − Fg) / 256),
// the two-colour ramp of mono/gray.hpp with Bg as light and Fg as dark colour,
// read at level 255 − s.
//
// Edge map: W × H bytes in the memory order of the screen (row 0 the first
// row in memory), packed; non-zero entries are edge pixels. Its eight
// neighbours are taken in the order (1, 0), (0, 1), (−1, 0), (0, −1), (1, 1),
// (−1, 1), (−1, −1), (1, −1) (column, memory-row offsets), those outside the
// picture absent; the first four are the 4-neighbour cross.
//
// Clean-up modes of the edge map (the Laplacian form, used by most edge
// commands): 1 paints a pixel only when one of its eight neighbours is an
// edge pixel; 2 first removes the isolated pixels and isolated pairs in one
// in-place scan (drop_isolated with pairs); every other value paints every
// edge pixel.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "host/params.hpp"
#include "host/pixels.hpp"
#include "mono/gray.hpp"

namespace tessera::edge {

// The edge ramp: entry 0 is the background colour, entry 255 the edge colour.
using EdgeRamp = mono::Ramp;
EdgeRamp make_edge_ramp(std::uint32_t background, std::uint32_t edge);  // colour values 0xRRGGBB

using mono::paint;  // paint(ramp, s, bgr): ramp entry s into one pixel

// A double value as a strength: clamped to 0..255 (NaN counts as 0), then
// truncated toward zero.
inline std::uint8_t clamp_strength(double v) {
  if (!(v > 0.0)) return 0;
  if (v > 255.0) return 255;
  return static_cast<std::uint8_t>(v);
}

// An integer as a strength: clamped to 0..255.
inline std::uint8_t clamp_strength(std::int64_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A W × H edge map.
struct EdgeMap {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;

  std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * width; }
  std::uint8_t& at(int x, int y) const { return row(y)[x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Neighbour k = 0..7 at (kNeighbourDx[k], kNeighbourDy[k]).
inline constexpr int kNeighbourDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
inline constexpr int kNeighbourDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};

// Whether one of the eight neighbours of (x, y) inside the picture is
// non-zero.
bool has_edge_neighbour(const EdgeMap& map, int x, int y);

// One scan in memory order, in place, so later pixels see earlier removals.
// For a non-zero entry, its non-zero neighbours among the eight inside the
// picture are counted, stopping at two. None: the entry becomes 0. Exactly
// one, at (nx, ny), when pairs is set: if no neighbour of (nx, ny) other than
// the pixel itself is non-zero, both entries become 0. Otherwise nothing
// changes.
void drop_isolated(const EdgeMap& map, bool pairs);

// Clean-up and painting by the Laplacian clean-up modes (see the header
// comment): every pixel that stays is painted with ramp entry level[v], v its
// entry. level maps 1..255 to ramp entries (null: the entry itself); an
// entry mapped to 0 paints the background colour.
void clean_up_and_paint(const EdgeMap& map, std::int32_t mode, const EdgeRamp& ramp, PixelView dst,
                        const std::uint8_t* level = nullptr);

// Paints every non-zero entry of the map with ramp entry level[v] (or v).
void paint_map(const EdgeMap& map, const EdgeRamp& ramp, PixelView dst, const std::uint8_t* level = nullptr);

// Clean-up modes of the Laplacian form as a small enum.
inline int laplacian_cleanup(std::int32_t mode) { return mode == 1 || mode == 2 ? mode : 0; }

// The combination of three channel values into one, by a combination mode
// (the channel rows of the RGB Laplacians): 1 red, 2 green, 3 blue, 4 the
// largest, 5 (R + G + B) × 0.3333333333333333, 6 the smallest, 7
// √((R² + G² + B²) × 0.3333333333333333), other 0.298912 R + 0.586611 G +
// 0.114478 B; every sum left to right.
inline double combine_channels(int mode, double r, double g, double b) {
  switch (mode) {
    case 1: return r;
    case 2: return g;
    case 3: return b;
    case 4: {
      const double m = r > g ? r : g;
      return m > b ? m : b;
    }
    case 5: return (r + g + b) * 0.3333333333333333;
    case 6: {
      const double m = r < g ? r : g;
      return m < b ? m : b;
    }
    case 7: return std::sqrt((r * r + g * g + b * b) * 0.3333333333333333);
    default: return 0.298912 * r + 0.586611 * g + 0.114478 * b;
  }
}

// Combination mode from a script value: 1..7 kept, every other value 0.
inline int combination_mode(std::int32_t m) { return m >= 1 && m <= 7 ? static_cast<int>(m) : 0; }

}  // namespace tessera::edge

namespace tessera {

// Rows the edge commands share, with one wording each.
inline constexpr ParamDesc kEdgeSourceParam{
    Fetch::IntOr, Role::SourceScreen, 3, "source",
    "source screen id; may be the active screen, which is cleared before it is read and gives a blank picture"};
inline constexpr ParamDesc kEdgeBackgroundParam{Fetch::IntOr, Role::Colour, 0xFFFFFF, "background",
                                                "background colour 0xRRGGBB, filled in first; strength 0"};
inline constexpr ParamDesc kEdgeColourParam{Fetch::IntOr, Role::Colour, 0, "edge",
                                            "edge colour 0xRRGGBB, strength 255"};
inline constexpr ParamDesc kEdgeCleanupParam{
    Fetch::IntOr, Role::Option, 0, "cleanup",
    "clean-up: 1 paint only pixels with an edge neighbour, 2 remove isolated pixels and pairs; other: none"};
inline constexpr ParamDesc kEdgeCombineParam{
    Fetch::IntOr, Role::GrayMode, 0, "mode",
    "channel combination: 0 weighted, 1 red, 2 green, 3 blue, 4 largest, 5 mean, 6 smallest, 7 root mean "
    "square; other values 0"};
inline constexpr ParamDesc kEdgeBalanceParam{Fetch::IntOr, Role::Amount, 5, "balance",
                                             "centre balance b; the centre coefficient is 9 - b"};
inline constexpr ParamDesc kEdgeGainParam{Fetch::IntOr, Role::Amount, 8, "gain",
                                          "gain a, spread over the neighbours' weights"};
inline constexpr ParamDesc kEdgeOffsetParam{Fetch::IntOr, Role::Level, 0, "offset",
                                            "offset o, subtracted from every value"};

}  // namespace tessera
