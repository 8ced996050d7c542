// RGB colour mixing: the bands in memory order, what stays untouched, and
// the band-height checks in 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// Screen 0 (active) of w x h with random colours (screen 3 beside it).
struct Mixing : test::Fixture {
  Mixing(int w, int h) : test::Fixture(w, h) {
    test::Prng rng(static_cast<std::uint32_t>(w * 1000 + h));
    test::random_picture(rt, 0, rng, 0);
  }
  std::int32_t call(std::int32_t band) { return test::Fixture::call("RGB_Color_Mixing", {Arg::val(band)}); }
};

// Picture rows from the top: with height H, memory row m is picture row H - 1 - m.
std::vector<std::uint32_t> expected_mix(const std::vector<std::uint32_t>& before, int w, int h, int band) {
  std::vector<std::uint32_t> out = before;
  auto at = [&](int memory_row, int x) { return static_cast<std::size_t>(h - 1 - memory_row) * w + x; };
  for (int i = 0; i < band; ++i)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p0 = before[at(i, x)], p1 = before[at(band + i, x)];
      std::uint32_t& p2 = out[at(2 * band + i, x)];
      p2 = (p2 & 0xFF0000u) | (p1 & 0x00FF00u) | (p0 & 0x0000FFu);
    }
  return out;
}

TEST(RgbColorMixing, UpperBandTakesBlueFromTheLowestAndGreenFromTheMiddle) {
  struct Case {
    int width, height, band;
  };
  // 30 rows in three bands; 31 rows leave the top row outside every band;
  // width 5 pads each row by one byte; one-row bands.
  const Case cases[] = {{6, 30, 10}, {6, 31, 10}, {5, 9, 3}, {3, 3, 1}, {4, 8, 2}};
  for (const Case& c : cases) {
    Mixing m(c.width, c.height);
    const std::vector<std::uint32_t> before = m.rt.picture(0);
    const auto padding = m.rt.buffer(0);
    const std::vector<std::uint8_t> bytes_before(padding.begin(), padding.end());
    ASSERT_EQ(m.call(c.band), kDone) << c.height << " " << c.band;
    EXPECT_EQ(m.rt.picture(0), expected_mix(before, c.width, c.height, c.band)) << c.height << " " << c.band;
    // Padding bytes are not touched.
    const std::ptrdiff_t stride = (c.width * 3 + 3) & ~3;
    for (int row = 0; row < c.height; ++row)
      for (std::ptrdiff_t k = c.width * 3; k < stride; ++k)
        EXPECT_EQ(m.rt.buffer(0)[static_cast<std::size_t>(row * stride + k)],
                  bytes_before[static_cast<std::size_t>(row * stride + k)]);
    EXPECT_EQ(m.rt.repaints, (std::vector<RepaintRecord>{{0, true, true, 0, 0, c.width, c.height, 0, 0}}));
  }

  // The top row of a 31-row picture (outside band 2) keeps every byte.
  Mixing m(4, 31);
  const std::vector<std::uint32_t> before = m.rt.picture(0);
  ASSERT_EQ(m.call(10), kDone);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(m.rt.pixel(0, x, 0), before[static_cast<std::size_t>(x)]);
}

TEST(RgbColorMixing, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::int32_t band;
    bool palette;
    std::int32_t want;
  };
  const Case cases[] = {
      {"3h above the height", 11, false, kSizeMismatch},
      {"h = 0", 0, false, kSizeMismatch},
      {"negative h", -5, false, kSizeMismatch},
      {"most negative h", -2147483647 - 1, false, kSizeMismatch},
      {"3h wraps to a small positive value in 32 bits", 0x55555556, false, kSizeMismatch},
      {"3h wraps negative in 32 bits", 0x40000000, false, kSizeMismatch},
      {"largest h", 2147483647, false, kSizeMismatch},
      {"palette screen before the size check", 11, true, kUnsuitable},
      {"palette screen with a fitting h", 10, true, kUnsuitable},
  };
  for (const Case& c : cases) {
    Mixing m(4, 30);
    m.rt.screen(0)->palette_mode = c.palette ? 1 : 0;
    const test::Snapshot before = test::snapshot(m.rt, {0}, {});
    EXPECT_EQ(m.call(c.band), c.want) << c.what;
    EXPECT_EQ(test::snapshot(m.rt, {0}, {}), before) << c.what;
    EXPECT_TRUE(m.rt.repaints.empty()) << c.what;
  }

  Mixing m(4, 30);
  EXPECT_EQ(m.rt.call("RGB_Color_Mixing", {}), Runtime::kMissingParameter) << "the band height has no default";
  m.rt.set_active(7);
  EXPECT_EQ(m.call(10), kUnsuitable) << "an active screen that does not exist";
}

}  // namespace
}  // namespace tessera
