// What the edge tests share: screens 0 (active) and 3 (source), pictures
// given as rows of levels or colours, results read back as strengths, and
// seeded gray planes for the comparisons with the straightforward forms.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "support/test_support.hpp"

namespace tessera::edge_test {

inline constexpr std::int64_t kOmit = std::numeric_limits<std::int64_t>::min();

inline std::uint32_t gray(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

using Rows = std::vector<std::vector<int>>;

struct Fixture {
  Runtime rt;
  Fixture(int w, int h) {
    rt.add_screen(0, w, h);
    rt.add_screen(3, w, h);
    rt.set_active(0);
  }
  // Calls a command; kOmit leaves a parameter out.
  std::int32_t call(const std::string& command, const std::vector<std::int64_t>& params) {
    std::vector<Arg> args;
    for (std::int64_t p : params) args.push_back(p == kOmit ? Arg::omit() : Arg::val(static_cast<std::int32_t>(p)));
    return rt.call(command, args);
  }
  // Gray levels of screen 3, rows top first.
  void levels(const Rows& rows) {
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[y].size(); ++x)
        rt.set_pixel(3, static_cast<int>(x), static_cast<int>(y), gray(rows[y][x]));
  }
  // Colours of screen 3, rows top first.
  void colours(const std::vector<std::vector<std::uint32_t>>& rows) {
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[y].size(); ++x)
        rt.set_pixel(3, static_cast<int>(x), static_cast<int>(y), rows[y][x]);
  }
  // Screen 0 as strengths, rows top first, with the default colours (white
  // background, black edges: entry s is 255 - s in every channel); -1 for a
  // pixel that is not gray.
  Rows strengths() {
    const ScreenRecord& s = *rt.screen(0);
    Rows rows;
    for (int y = 0; y < s.height; ++y) {
      std::vector<int> row;
      for (int x = 0; x < s.width; ++x) {
        const std::uint32_t c = rt.pixel(0, x, y);
        row.push_back((c & 0xFF) * 0x010101u == c ? 255 - static_cast<int>(c & 0xFF) : -1);
      }
      rows.push_back(row);
    }
    return rows;
  }
};

// A rows-of-levels picture of w x h with every level 0 but one.
inline Rows dot(int w, int h, int x, int y, int level, int field) {
  Rows rows(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), field));
  rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = level;
  return rows;
}

// Seeded levels, often repeating, so that flat runs and edges both occur.
inline std::vector<std::uint8_t> random_plane(test::Prng& rng, int w, int h) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& v : p) v = static_cast<std::uint8_t>(rng.below(3) == 0 ? 200 : rng.below(256));
  return p;
}

// A padded 24-bit buffer of w x h with seeded colours.
inline std::vector<std::uint8_t> random_pixels(test::Prng& rng, int w, int h) {
  const std::size_t stride = static_cast<std::size_t>((w * 3 + 3) & ~3);
  std::vector<std::uint8_t> p(stride * static_cast<std::size_t>(h));
  for (auto& v : p) v = static_cast<std::uint8_t>(rng.below(3) == 0 ? 200 : rng.below(256));
  return p;
}

}  // namespace tessera::edge_test
