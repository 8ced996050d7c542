// Colour reduction: the mode table, the three dither methods, the colour map
// layout and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "color/modes.hpp"
#include "color/reduce.hpp"
#include "host/alloc.hpp"
#include "host/pixels.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// Multiplying copies one byte into all three channels, so 100 (0x64) becomes 0x646464. v must lie
// in 0..255, since a larger value would carry into the next channel.
constexpr uint32_t gray(int v) { return static_cast<uint32_t>(v) * 0x010101u; }
// Nothing is masked here, so each argument must lie in 0..255 or it spills into a neighbouring
// channel.
constexpr uint32_t rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Source screen 3 and active screen 1 (filled 0x5A5A5A), both w x h, beside
// the fixture's screen 0; colour array "map".
struct Fixture : test::Fixture {
  int w, h;
  Fixture(int w_, int h_) : test::Fixture(w_, h_), w(w_), h(h_) {
    add_screen(1, w, h, 0x5A5A5A);
    rt.set_active(1);
    // As an unsigned value -7 is 0xFFFFFFF9, which no 24-bit colour equals, so a map element the
    // call failed to write shows up in any comparison with a picture.
    int_array("map", std::vector<int32_t>(static_cast<std::size_t>(w * h), -7));
  }
  // This two-argument overload hides the base class function of the same name, so the base call
  // below has to be qualified.
  int32_t call(int32_t mode, int32_t method) {
    return test::Fixture::call("Get_Color", {Arg::val(3), Arg::val(mode), Arg::val(method), Arg::var("map")});
  }
  // The colour map in picture order (row-major, top row first).
  std::vector<uint32_t> map_as_picture() {
    std::vector<uint32_t> out;
    const auto m = rt.ints("map");
    // The map stores column after column, hence the index x * h + y, while a picture lists row
    // after row. For 2 x 3 the loops read elements 0, 3, 1, 4, 2, 5, which turns the map {1, 3, 5,
    // 2, 4, 6} back into 1 to 6.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(static_cast<uint32_t>(m[static_cast<std::size_t>(x * h + y)]));
    return out;
  }
};

// A 1 x n row where pixel i has red in[i], green in[i + 1], blue in[i + 2]
// (indexes wrapping), so that a channel mix-up shows.
std::vector<uint32_t> rotated(const std::vector<int>& v) {
  std::vector<uint32_t> out;
  const std::size_t n = v.size();
  // With {100, 128, 200, 8} the first pixel is (100, 128, 200) and the last is (8, 100, 128). Each
  // list entry thus passes through red, green and blue once. The list needs three or more entries,
  // or one pixel would carry the same entry twice.
  for (std::size_t i = 0; i < n; ++i) out.push_back(rgb(v[i], v[(i + 1) % n], v[(i + 2) % n]));
  return out;
}

TEST(GetColor, PlainRuleOfEveryMode) {
  struct Case {
    int mode;
    std::vector<int> in, out;
  };
  // Several inputs sit on both sides of a rounding boundary: mode 1 works in steps of 17, so 8
  // falls to 0 and 9 rises to 17, and mode 13 switches from 0 to 255 between 127 and 128.
  const Case cases[] = {
      {1, {100, 128, 200, 8, 9, 0, 255}, {102, 136, 204, 0, 17, 0, 255}},
      {216, {100, 128, 200, 25, 0, 255}, {102, 102, 204, 0, 0, 255}},
      {2, {0, 1, 2, 3, 254, 255}, {0, 1, 1, 3, 253, 255}},
      {4, {1, 2, 100, 255}, {0, 3, 99, 255}},
      {8, {3, 4, 100, 255}, {0, 7, 103, 255}},
      {9, {7, 8, 100, 255}, {0, 15, 95, 255}},
      {10, {15, 16, 100, 255}, {0, 31, 95, 255}},
      {11, {31, 32, 100, 255}, {0, 63, 127, 255}},
      {12, {100, 128, 200, 63, 64}, {127, 127, 255, 0, 127}},
      {13, {0, 127, 128, 255}, {0, 0, 255, 255}},
      {3, {2, 100, 255}, {0, 99, 255}},
      {5, {4, 100, 254, 255}, {0, 100, 250, 255}},
      {6, {0, 3, 100, 255}, {0, 3, 99, 255}},
      {7, {100, 128, 200, 0, 1, 2, 255}, {94, 122, 199, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    // The picture is a single row as wide as the list, so adding a value to a case needs no other
    // change. The reduction works on each channel value alone, which is why rotating the expected
    // list in the same way gives the expected picture.
    Fixture f(static_cast<int>(c.in.size()), 1);
    f.rt.set_picture(3, rotated(c.in));
    ASSERT_EQ(f.call(c.mode, 0), kDone) << "mode " << c.mode;
    EXPECT_EQ(f.rt.picture(1), rotated(c.out)) << "mode " << c.mode;
    EXPECT_EQ(f.map_as_picture(), rotated(c.out)) << "mode " << c.mode;
  }
}

TEST(GetColor, ModeThirteenLeavesEightColours) {
  Fixture f(16, 16);
  test::Prng rng(3);
  test::random_picture(f.rt, 3, rng, 0);
  ASSERT_EQ(f.call(13, 0), kDone);
  // Each channel may be 0 or 255 and nothing else, which leaves 2 * 2 * 2 = 8 possible colours.
  // The shift binds tighter than the mask, so the expression isolates one channel byte.
  for (uint32_t c : f.rt.picture(1))
    for (int shift : {0, 8, 16}) EXPECT_TRUE((c >> shift & 0xFF) == 0 || (c >> shift & 0xFF) == 0xFF) << std::hex << c;
}

// Ordered dither on a flat 4 x 4 picture: every (row, column) phase once, so
// pixel (x, y) shows want[k] for the dither index k of (y mod 4, x mod 4)
// with y counted from the top.
TEST(GetColor, OrderedRuleByDitherIndex) {
  // Each index from 0 to 7 occurs twice in the 4 x 4 tile, with 0, 1, 4 and 5 in the even rows and
  // 2, 3, 6 and 7 in the odd ones.
  constexpr int kIndex[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
  struct Case {
    int mode, p;
    std::vector<int> want;  // by k = 0..7
  };
  // Within a case the results never fall as k grows, so a higher index pushes a value towards the
  // upper step. For mode 13 at 128, k = 0..3 give 0 and k = 4..7 give 255; through kIndex the top
  // row becomes 0, 255, 0, 255 and the next one 255, 0, 255, 0, a checkerboard.
  const Case cases[] = {
      {1, 100, {85, 102, 102, 102, 102, 102, 102, 102}},
      {216, 120, {102, 102, 102, 102, 102, 153, 153, 153}},
      {13, 128, {0, 0, 0, 0, 255, 255, 255, 255}},
      {12, 100, {0, 0, 127, 127, 127, 127, 127, 127}},
      {2, 10, {5, 7, 7, 9, 9, 11, 11, 13}},
      {2, 0, {0, 0, 0, 0, 0, 1, 1, 3}},  // arithmetic shift of p + t below 0, then the clamp
      {3, 100, {96, 96, 99, 99, 99, 102, 102, 102}},
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 5}},
      {7, 100, {94, 101, 101, 101, 101, 101, 101, 101}},
      {6, 0, {0, 0, 0, 3, 3, 3, 3, 3}},
      {6, 255, {255, 255, 255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    Fixture f(4, 4);
    f.rt.set_picture(3, std::vector<uint32_t>(16, gray(c.p)));
    ASSERT_EQ(f.call(c.mode, 1), kDone);
    std::vector<uint32_t> want;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) want.push_back(gray(c.want[static_cast<std::size_t>(kIndex[y][x])]));
    EXPECT_EQ(f.rt.picture(1), want) << "mode " << c.mode << " p " << c.p;
    EXPECT_EQ(f.map_as_picture(), want) << "mode " << c.mode << " p " << c.p;
  }
}

TEST(GetColor, OrderedDitherIndexCountsRowsFromTheTop) {
  // Three rows: the top row has phase 0 although it is the last row in memory.
  Fixture f(4, 3);
  f.rt.set_picture(3, std::vector<uint32_t>(12, gray(100)));
  ASSERT_EQ(f.call(1, 1), kDone);
  // At value 100 mode 1 gives 85 for index 0 alone. Index 0 sits at column 0 of row 0 and column 2
  // of row 2, so counting from the bottom row instead would swap the two places and fail here.
  EXPECT_EQ(f.rt.picture(1), (std::vector<uint32_t>{gray(85), gray(102), gray(102), gray(102),   //
                                                    gray(102), gray(102), gray(102), gray(102),  //
                                                    gray(102), gray(102), gray(85), gray(102)}));
}

TEST(GetColor, ErrorDiffusionWorkedExamples) {
  struct Case {
    const char* what;
    int mode, w, h;
    std::vector<uint32_t> in, out;  // top row first
  };
  // Trace of the four-pixel mode 1 case: 100 is cut to 85 and leaves 15, of which 7 * 15 >> 4 = 6
  // moves right. 106 gives 102 and passes on 1, 101 gives 85 and passes on 7, and 107 gives 102.
  // In the 1 x 2 case the bottom 100 gives 85 and sends 5 * 15 >> 4 = 4 upwards, so the top pixel
  // is 104 and gives 102.
  const Case cases[] = {
      {"flat 128 in mode 13: 255, then u = 128 - 56 = 72 gives 0",
       13,
       3,
       2,
       std::vector<uint32_t>(6, gray(128)),
       {gray(0), gray(255), gray(0), gray(255), gray(0), gray(255)}},
      {"the error share is rounded down: 183 - 56 = 127 gives 0",
       13,
       2,
       1,
       {gray(128), gray(183)},
       {gray(255), gray(0)}},
      {"channels carry their own errors",
       13,
       2,
       1,
       {rgb(128, 183, 0), rgb(183, 128, 0)},
       {rgb(255, 255, 0), rgb(0, 0, 0)}},
      {"mode 1 cuts down to a step (plain would give 102 everywhere)",
       1,
       4,
       1,
       std::vector<uint32_t>(4, gray(100)),
       {gray(85), gray(102), gray(85), gray(102)}},
      {"mode 216 cuts down to a step",
       216,
       4,
       1,
       std::vector<uint32_t>(4, gray(100)),
       {gray(51), gray(102), gray(102), gray(102)}},
      {"the bottom row goes first and passes 5e up the picture",
       1,
       1,
       2,
       {gray(100), gray(100)},
       {gray(102), gray(85)}},
      {"mode 7 keeps its offset", 7, 2, 1, {gray(100), gray(100)}, {gray(94), gray(101)}},
  };
  for (const Case& c : cases) {
    Fixture f(c.w, c.h);
    f.rt.set_picture(3, c.in);
    ASSERT_EQ(f.call(c.mode, 2), kDone) << c.what;
    EXPECT_EQ(f.rt.picture(1), c.out) << c.what;
    EXPECT_EQ(f.map_as_picture(), c.out) << c.what;
  }
}

// Error diffusion of every mode against the straightforward form: per
// channel one 64-bit accumulator per pixel, each Floyd-Steinberg share added
// where it goes, every value reduced by the diffusion rule itself.
TEST(GetColor, ErrorDiffusionMatchesThePerPixelForm) {
  test::Prng rng(5);
  for (const int mode : {1, 216, 2, 4, 8, 9, 10, 11, 12, 13, 3, 5, 6, 7}) {
    // The lookup result is dereferenced without a check, so each number in the list above must be
    // a mode the lookup knows.
    const color::ColourMode m = *color::find_colour_mode(mode);
    // At width 1 no pixel has a left or right neighbour, so the sideways and diagonal shares all
    // leave the picture; width 2 has an edge at each pixel.
    for (const int w : {1, 2, 9}) {
      const int h = 4;
      const std::ptrdiff_t stride = row_stride(w);
      std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * h), dst(src.size(), 0x33);
      for (std::uint8_t& v : src) v = static_cast<std::uint8_t>(rng.below(256));
      color::ErrorRows rows;
      // The error rows are sized for one width and must be obtained before the reduction runs, so
      // a fresh set is taken for each width.
      ASSERT_TRUE(color::take_error_rows(rows, static_cast<std::size_t>(w)));
      std::vector<std::int32_t> map(static_cast<std::size_t>(w * h));
      color::reduce_picture(ConstPixelView{src.data(), w, h, stride}, PixelView{dst.data(), w, h, stride}, map, m,
                            color::Spread::Diffusion, &rows);
      for (int c = 0; c < 3; ++c) {
        // Pixel x uses column x + 1. The spare column on each side and the extra row at the end
        // catch shares that leave the picture, so the additions below need no edge tests. Row y
        // counts in memory order, which starts at the bottom of the picture.
        std::vector<std::vector<std::int64_t>> acc(h + 1, std::vector<std::int64_t>(w + 2));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // Shares are summed in sixteenths and divided once. The shift rounds towards minus
            // infinity: an error of -127 gives -889 >> 4 = -56, where a division by 16 would give
            // -55 and could change the next pixel.
            const std::int64_t u = src[static_cast<std::size_t>(y * stride + 3 * x + c)] + (acc[y][x + 1] >> 4);
            const int v = color::reduce_diffused(m, static_cast<int>(u));
            ASSERT_EQ(dst[static_cast<std::size_t>(y * stride + 3 * x + c)], v)
                << "mode " << mode << " width " << w << " channel " << c << " at " << x << ", " << y;
            // The error is measured from u, which is not clamped and can leave 0..255: in mode 13
            // a 0 to the right of a 128 that became 255 has u = -56.
            const std::int64_t err = u - v;
            // The weights 7, 3, 5 and 1 add up to 16, so the whole error is handed on: right, then
            // back-left, straight and forward-right in the next memory row.
            acc[y][x + 2] += 7 * err;
            acc[y + 1][x] += 3 * err;
            acc[y + 1][x + 1] += 5 * err;
            acc[y + 1][x + 2] += err;
          }
      }
    }
  }
}

TEST(GetColor, ColourMapIsColumnMajorTopRowFirst) {
  Fixture f(2, 3);
  const std::vector<uint32_t> pic = {0x000001, 0x000002,   //
                                     0x000003, 0x000004,   //
                                     0x000005, 0x000006};  // bottom row
  f.rt.set_picture(3, pic);
  // The seventh element must still be -7 after both calls, which shows that a larger array is
  // accepted and that writing stops after w * h elements.
  f.rt.int_array("map", 7, -7);  // one element more than needed
  const auto screen_before = f.rt.picture(1);
  ASSERT_EQ(f.call(0, 0), kDone);
  EXPECT_EQ(std::vector<int32_t>(f.rt.ints("map").begin(), f.rt.ints("map").end()),
            (std::vector<int32_t>{1, 3, 5, 2, 4, 6, -7}));
  EXPECT_EQ(f.rt.picture(1), screen_before) << "mode 0 does not write the active screen";

  // The blue values 1 to 6 lie below 128 and reduce to 0. That differs from both the 0x5A5A5A fill
  // and the map left by the first call, so zeros prove that both targets were written.
  ASSERT_EQ(f.call(13, 0), kDone);
  EXPECT_EQ(std::vector<int32_t>(f.rt.ints("map").begin(), f.rt.ints("map").end()),
            (std::vector<int32_t>{0, 0, 0, 0, 0, 0, -7}));
  EXPECT_EQ(f.rt.picture(1), std::vector<uint32_t>(6, 0));
}

TEST(GetColor, UnknownModesCopyColoursUnchangedWithAnyMethod) {
  for (int mode : {0, 14, 256, -1})
    for (int method : {0, 1, 2}) {
      Fixture f(5, 3);
      test::Prng rng(static_cast<uint32_t>(mode * 7 + method + 20));
      test::random_picture(f.rt, 3, rng, 0);
      const auto screen_before = f.rt.picture(1);
      ASSERT_EQ(f.call(mode, method), kDone);
      // The map must match the source even for methods 1 and 2, so an unknown mode also switches
      // off dithering.
      EXPECT_EQ(f.map_as_picture(), f.rt.picture(3)) << "mode " << mode << " method " << method;
      EXPECT_EQ(f.rt.picture(1), screen_before) << "mode " << mode << " method " << method;
    }
}

TEST(GetColor, ScreenMatchesMapAndNothingIsRepainted) {
  for (int method : {0, 1, 2, 7}) {
    Fixture f(7, 5);  // padded rows
    test::Prng rng(static_cast<uint32_t>(method + 40));
    test::random_picture(f.rt, 3, rng, 0);
    const std::vector<uint8_t> padding_before(f.rt.buffer(1).begin(), f.rt.buffer(1).end());
    ASSERT_EQ(f.call(216, method), kDone);
    EXPECT_EQ(f.map_as_picture(), f.rt.picture(1)) << "method " << method;
    // Mode 216 works in steps of 51, so a zero remainder in each channel shows that the pixel was
    // reduced, also for method 7, which no other test uses.
    for (uint32_t c : f.rt.picture(1))
      for (int shift : {0, 8, 16}) EXPECT_EQ((c >> shift & 0xFF) % 51, 0u) << std::hex << c;
    const auto after = f.rt.buffer(1);
    // Seven pixels take 21 bytes and a row takes 24, so bytes 21 to 23 of each row are padding and
    // must keep their old values.
    for (std::size_t row = 0; row < 5; ++row)
      for (std::size_t k = 21; k < 24; ++k) EXPECT_EQ(after[row * 24 + k], padding_before[row * 24 + k]);
    EXPECT_TRUE(f.rt.repaints.empty());
  }
}

TEST(GetColor, DefaultsAreScreenThreeExactColoursPlain) {
  Fixture f(2, 2);
  f.rt.set_picture(3, std::vector<uint32_t>{0x123456, 0x654321, 0xABCDEF, 0x0F0F0F});
  ASSERT_EQ(f.rt.call("Get_Color", {Arg::omit(), Arg::omit(), Arg::omit(), Arg::var("map")}), kDone);
  EXPECT_EQ(f.map_as_picture(), f.rt.picture(3));
  // The first argument fetched is the source screen, read as an integer with the default 3.
  EXPECT_EQ(f.rt.fetches().front(), (FetchRecord{FetchRecord::Kind::IntOr, 3}));
}

TEST(GetColor, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    int source;
    int target_w, target_h;
    int palette;  // 3: source, 1: target
    const char* map;
    int32_t want;
  };
  // Where two conditions fail at once, the wanted status fixes the order of the checks: a text
  // array alone gives kUnsuitable, but with the source also active the answer is kSourceIsActive.
  // The 4 x 3 source needs 12 map elements, so "small" with 11 is one short.
  const Case cases[] = {
      {"no such source screen", 8, 4, 3, 0, "map", kUnsuitable},
      {"source palette screen", 3, 4, 3, 3, "map", kUnsuitable},
      {"active palette screen", 3, 4, 3, 1, "map", kUnsuitable},
      {"widths differ", 3, 5, 3, 0, "map", kSizeMismatch},
      {"heights differ", 3, 4, 2, 0, "map", kSizeMismatch},
      {"source is the active screen", 1, 4, 3, 0, "map", kSourceIsActive},
      {"source is the active screen, before the map checks", 1, 4, 3, 0, "text", kSourceIsActive},
      {"size mismatch before the map checks", 3, 4, 2, 0, "small", kSizeMismatch},
      {"colour array is a text", 3, 4, 3, 0, "text", kUnsuitable},
      {"colour array one element short", 3, 4, 3, 0, "small", kSizeMismatch},
  };
  for (const Case& c : cases)
    for (int method : {0, 2}) {
      // The screens are built by hand because the fixture gives source and target the same size,
      // and some cases need them to differ.
      Runtime rt;
      rt.add_screen(1, c.target_w, c.target_h, 0x5A5A5A);
      rt.add_screen(3, 4, 3);
      rt.set_active(1);
      if (c.palette != 0) rt.screen(c.palette)->palette_mode = 1;
      test::Prng rng(9);
      test::random_picture(rt, 3, rng, 0);
      rt.int_array("map", 12, -7);
      rt.int_array("small", 11, -7);
      rt.text("text", 64);
      // The snapshot covers both screens and all three arrays, so a stray write to an array the
      // case does not pass is noticed too.
      const test::Snapshot before = test::snapshot(rt, {1, 3}, {"map", "small", "text"});
      EXPECT_EQ(rt.call("Get_Color", {Arg::val(c.source), Arg::val(13), Arg::val(method), Arg::var(c.map)}), c.want)
          << c.what << " method " << method;
      EXPECT_EQ(test::snapshot(rt, {1, 3}, {"map", "small", "text"}), before) << c.what;
    }

  Fixture f(4, 3);
  f.rt.trap_screen_records = true;  // reading a screen member would fault
  const test::Snapshot before = test::snapshot(f.rt, {}, {"map"});
  // The failing argument's status -61 must come back unchanged, and before any screen member is
  // read. The snapshots name no screen here because the records are trapped.
  EXPECT_EQ(f.rt.call("Get_Color", {Arg::val(3), Arg::val(13), Arg::val(2), Arg::var("map").fail(-61)}), -61);
  EXPECT_EQ(test::snapshot(f.rt, {}, {"map"}), before);
}

TEST(GetColor, MapOfUnknownCapacityIsTrusted) {
  Fixture f(3, 2);
  // Without a known capacity the call cannot compare the array with w * h, so it goes ahead. The
  // caller must then supply enough elements; here the array holds the 6 that 3 x 2 needs.
  f.rt.set_capacity_known("map", false);
  f.rt.set_picture(3, std::vector<uint32_t>(6, gray(200)));
  ASSERT_EQ(f.call(12, 0), kDone);
  EXPECT_EQ(f.map_as_picture(), std::vector<uint32_t>(6, gray(255)));
}

TEST(GetColor, WithoutErrorRowsRefusesWithNoMemory) {
  const long allocations = test::allocation_failure_loop(
      [](long n) {
        Fixture f(6, 4);
        test::Prng rng(11);
        test::random_picture(f.rt, 3, rng, 0);
        const test::Snapshot before = test::snapshot(f.rt, {1, 3}, {"map"});
        // The fault is set up after the picture and the snapshot, so their allocations do not
        // shift the count n. The lambda returns true when allocation n failed, and false once the
        // call finished without reaching it, which ends the search.
        FailNthAlloc fault(n);
        const int32_t status = f.call(216, 2);
        if (!fault.fired()) {
          EXPECT_EQ(status, kDone);
          return false;
        }
        EXPECT_EQ(status, kNoMemory) << "allocation " << n;
        EXPECT_EQ(test::snapshot(f.rt, {1, 3}, {"map"}), before) << "allocation " << n;
        return true;
      },
      "Get_Color method 2");
  EXPECT_EQ(allocations, 3) << "one block per channel";
  // Plain and ordered reduction take no working memory.
  for (int method : {0, 1}) {
    Fixture f(6, 4);
    // Failing the very first allocation makes fired() a detector: if it stays false, the call
    // allocated nothing.
    FailNthAlloc fault(1);
    EXPECT_EQ(f.call(216, method), kDone);
    EXPECT_FALSE(fault.fired());
  }
}

}  // namespace
}  // namespace tessera
