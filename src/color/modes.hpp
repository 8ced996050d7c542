// Colour modes: per-channel reduction of a colour to a coarser set of levels,
// plainly, with a 4 x 4 ordered dither, or with Floyd-Steinberg error
// diffusion through the engine of mono/diffusion.hpp, one set of error rows
// per channel. Colour reduction and the direct font-art writer share them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/alloc.hpp"
#include "host/pixels.hpp"
#include "mono/diffusion.hpp"

namespace tessera::color {

// The four rule families of the mode table.
enum class Rule : std::uint8_t {
  Step,           // modes 1, 216: step s, offset a
  Bits,           // modes 2, 4, 8 to 13: bit count b, offset a
  Divisor,        // modes 3, 5: divisor d
  DivisorOffset,  // modes 6, 7: divisor d, offset a
};

struct ColourMode {
  Rule rule = Rule::Step;
  int step = 1;    // s for Step, d for Divisor and DivisorOffset
  int offset = 0;  // a
  int bits = 0;    // b for Bits
};

// The mode of a mode number, or nullopt for a number the table does not list
// (0 included).
std::optional<ColourMode> find_colour_mode(std::int32_t mode);

// How a mode is applied: dither method 1 ordered, 2 error diffusion, any
// other value plain (the one spread of the gray and colour reductions).
using mono::Spread;
using mono::spread_of;

// Dither index k = floor(B4[row mod 4][column mod 4] / 2) of the 4 x 4 Bayer
// matrix 0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5.
inline constexpr std::uint8_t kDitherIndex[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// One channel value p (0..255) by the mode's plain rule.
int reduce_plain(const ColourMode& m, int p);
// One channel value p by the ordered rule with dither index k (0..7).
int reduce_ordered(const ColourMode& m, int p, int k);
// One channel value u (the source value plus its diffused error, any sign) by
// the diffusion rule: Step modes cut down to a step with no offset.
int reduce_diffused(const ColourMode& m, int u);

// Floyd-Steinberg error rows for each channel (blue, green, red), each in a
// block of mono::diffusion_cells(kFloydSteinberg, width) cells.
struct ErrorRows {
  WorkBlock<std::int32_t> blocks[3];
  mono::DiffusionRows channel[3];
};

// Takes the three channel blocks, zero-filled. False when any cannot be had;
// the blocks already taken are released then.
bool take_error_rows(ErrorRows& rows, std::size_t width);
// Zeroes both rows of every channel.
void clear_error_rows(ErrorRows& rows);
// The next row becomes the current row, and the new next row is cleared.
void advance_error_rows(ErrorRows& rows);

// Diffused values u in -kDiffusedTableBias .. kDiffusedTableSize - kDiffusedTableBias - 1
// are reduced through a table; others (rare) by the rule itself.
inline constexpr int kDiffusedTableBias = 256;
inline constexpr int kDiffusedTableSize = 768;

// A colour mode applied under one spread, with the per-channel level tables
// of the plain and ordered rules precomputed. A reducer without a mode keeps
// every colour exact.
struct Reducer {
  bool exact = true;
  Spread spread = Spread::Plain;
  ColourMode mode{};
  std::array<std::uint8_t, 256> plain{};                    // level of p, plain rule
  std::array<std::array<std::uint8_t, 256>, 8> ordered{};   // level of p per dither index, ordered rule
  std::array<std::uint8_t, kDiffusedTableSize> diffused{};  // level of u + kDiffusedTableBias, diffusion rule
  ErrorRows* rows = nullptr;                                // Diffusion only
};

// rows must be taken (for width pixels) when spread is Diffusion and mode is set.
Reducer make_reducer(const std::optional<ColourMode>& mode, Spread spread, ErrorRows* rows);

// Reduces the first count pixels of one buffer row (blue, green, red bytes)
// and hands each reduced colour value (0xRRGGBB) to sink(x, rgb), left to
// right. dither_row picks the row of the dither index (row mod 4). With
// diffusion, u = p + a per channel (red first) is reduced by the diffusion
// rule and u - level is spread by the engine (only within the row on the last
// row, last_row); the caller advances the rows after each row.
template <typename Sink>
inline void reduce_row(const Reducer& r, const std::uint8_t* row, int count, int dither_row, bool last_row,
                       Sink&& sink) {
  if (r.exact) {
    for (int x = 0; x < count; ++x) sink(x, pixel_rgb(row + 3 * static_cast<std::ptrdiff_t>(x)));
    return;
  }
  switch (r.spread) {
    case Spread::Plain:
      for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        sink(x, static_cast<std::uint32_t>(r.plain[p[2]]) << 16 | static_cast<std::uint32_t>(r.plain[p[1]]) << 8 |
                    r.plain[p[0]]);
      }
      return;
    case Spread::Ordered: {
      const std::uint8_t* k = kDitherIndex[dither_row & 3];
      for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        const auto& level = r.ordered[k[x & 3]];
        sink(x, static_cast<std::uint32_t>(level[p[2]]) << 16 | static_cast<std::uint32_t>(level[p[1]]) << 8 |
                    level[p[0]]);
      }
      return;
    }
    case Spread::Diffusion: {
      constexpr int kKernel = mono::kFloydSteinberg;
      ErrorRows& e = *r.rows;
      for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        std::uint32_t rgb = 0;
        for (int c = 2; c >= 0; --c) {
          mono::DiffusionRows& channel = e.channel[c];
          const int u = p[c] + mono::diffused_offset<kKernel>(channel, x);
          const unsigned slot = static_cast<unsigned>(u + kDiffusedTableBias);
          const int v = slot < kDiffusedTableSize ? r.diffused[slot] : reduce_diffused(r.mode, u);
          mono::spread_error<kKernel>(channel, x, u - v, last_row);
          rgb = rgb << 8 | static_cast<std::uint32_t>(v);
        }
        sink(x, rgb);
      }
      return;
    }
  }
}

}  // namespace tessera::color
