// The shape commands: vertices, point orders, clamps, pens and brushes, fill
// modes, the midpoint circle and the flare, each against the drawing layer
// called directly with the points the behaviour names.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <tessera/runtime.hpp>

#include "draw/context.hpp"
#include "draw/shapes.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"
#include "platform/platform.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// Draws with a shape command on one screen and compares the result with a picture made another
// way: by platform calls on screen 1 with points worked out beforehand, or as a set of pixels from
// a plain loop. Paper gives both screens the same size and current colour, so whole pictures can
// be compared. Fills are red and polygon outlines blue, which lets a test tell them apart by
// counting colours. Further tests cover clamped counts, refused point arrays, and a limit on
// processor time for huge coordinates.
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// GDI keeps red in the lowest byte and blue in the third, the reverse of the picture's pixels, so
// the same number that means red in kRed means blue here.
constexpr std::int32_t kBlueGdi = 0xFF0000;  // blue as a GDI colour value

using Pixels = std::set<std::pair<int, int>>;

// Screens 0 (active) and 1, white, with red as the current colour.
struct Paper {
  test::Fixture f;
  Paper(int w, int h) : f(w, h) {
    f.add_screen(1, w, h);
    // Both screens need the same current colour, because the expected drawings take their brush or
    // pen from screen 1 and the commands work on screen 0.
    for (int id : {0, 1}) Screen_Set_Color(*f.rt.screen(id), 255, 0, 0);
    // Drops any repaint recorded during the setup, so that a later check for none concerns the
    // command alone.
    f.rt.repaints.clear();
  }
  // The pixels of screen id that are not white.
  Pixels drawn(int id = 0) {
    // A pixel painted white counts as not drawn, so this suits shapes in the current colour.
    Pixels out;
    const ScreenRecord& s = *f.rt.screen(id);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (f.rt.pixel(id, x, y) != kWhite) out.insert({x, y});
    return out;
  }
  // The polygon drawn on screen 1 by the layer itself.
  void expected_polygon(const std::vector<platform::Point>& points, std::int32_t pen_width, std::int32_t fill_mode) {
    ScreenRecord& s = *f.rt.screen(1);
    draw::CallObjects objects(s, draw::make_outline_pen(0, pen_width, kBlueGdi),
                              platform::create_brush(platform::kBrushSolid, s.current_color, 0));
    // The earlier mode is kept and put back by hand, since CallObjects is given just the pen and
    // the brush.
    const std::int32_t old = platform::set_fill_mode(s, fill_mode);
    platform::polygon(s, draw::rows_of(s), points.data(), static_cast<std::int32_t>(points.size()));
    platform::set_fill_mode(s, old);
  }
  bool same_pictures() { return f.rt.picture(0) == f.rt.picture(1); }
};

std::vector<Arg> values(std::initializer_list<std::int32_t> v) {
  std::vector<Arg> out;
  for (std::int32_t x : v) out.push_back(Arg::val(x));
  return out;
}

TEST(DrawPolygons, VerticesPointOrdersAndClampsAsTheLayerDrawsThem) {
  struct Case {
    const char* what;
    const char* command;
    std::vector<Arg> args;
    std::vector<platform::Point> points;
    std::int32_t fill_mode = platform::kAlternate;
  };
  // The first vertex lies straight above the centre and the others follow clockwise: centre (50,
  // 50) and radius 10 start at (50, 40), then (60, 50).
  const std::vector<platform::Point> diamond = {{50, 40}, {60, 50}, {50, 60}, {40, 50}};
  // Angles are in thousandths of a degree, so 45000 turns the diamond by 45 degrees; 10 x sin 45
  // is 7.07, which rounds to offsets of 7.
  const std::vector<platform::Point> square = {{57, 43}, {57, 57}, {43, 57}, {43, 43}};
  // Draw_Stargram(5, 32, 32, 28) and (7, ...): the orders 0 2 4 1 3 and 0 3 6 2 5 1 4.
  const std::vector<platform::Point> pentagram = {{32, 4}, {48, 55}, {5, 23}, {59, 23}, {16, 55}};
  // The step between joined vertices is (n - 1) / 2, taken modulo n: 2 for five points and 3 for
  // seven, so after vertex 6 comes 9 - 7 = 2.
  const std::vector<platform::Point> heptagram = {{32, 4}, {44, 57}, {10, 15}, {59, 38}, {5, 38}, {54, 15}, {20, 57}};
  const std::vector<platform::Point> triangle = {{50, 40}, {59, 55}, {41, 55}};
  // Outer points at radius 28 alternate with inner ones at radius 11, half a step further round.
  // The first inner point is 36 degrees on: 32 + 11 x sin 36 = 38.5 and 32 - 11 x cos 36 = 23.1,
  // giving (38, 23).
  const std::vector<platform::Point> star = {{32, 4},  {38, 23}, {59, 23}, {42, 35}, {48, 55},
                                             {32, 43}, {16, 55}, {22, 35}, {5, 23},  {26, 23}};
  const Case cases[] = {
      {"diamond", "Draw_Regular_Polygon", values({4, 50, 50, 10, 0, 0, 1, kBlueGdi}), diamond},
      {"square at 45 degrees", "Draw_Regular_Polygon", values({4, 50, 50, 10, 45000, 0, 1, kBlueGdi}), square},
      {"n = 2 is a triangle", "Draw_Regular_Polygon", values({2, 50, 50, 10, 0, 0, 1, kBlueGdi}), triangle},
      {"pentagram", "Draw_Stargram", values({5, 32, 32, 28, 0, 0, 1, kBlueGdi}), pentagram, platform::kWinding},
      {"n = 3 is a pentagram", "Draw_Stargram", values({3, 32, 32, 28, 0, 0, 1, kBlueGdi}), pentagram,
       platform::kWinding},
      {"n = 6 is the 7-pointed star", "Draw_Stargram", values({6, 32, 32, 28, 0, 0, 1, kBlueGdi}), heptagram,
       platform::kWinding},
      {"ten-point star, first point above", "Draw_Star_Polygon", values({5, 32, 32, 28, 11, 0, 0, 1, kBlueGdi}), star},
  };
  for (const Case& c : cases) {
    Paper p(64, 64);
    p.expected_polygon(c.points, 1, c.fill_mode);
    EXPECT_EQ(p.f.call(c.command, c.args), kDone) << c.what;
    EXPECT_TRUE(p.same_pictures()) << c.what;
    EXPECT_TRUE(p.f.rt.repaints.empty()) << c.what << ": repainted";
    // Stargrams are filled in winding mode, so a command that did not restore the screen's mode
    // would show up here.
    EXPECT_EQ(p.f.rt.draw_state(0).fill_mode, platform::kAlternate) << c.what << ": fill mode left";
  }
}

TEST(DrawPolygons, CountsAreClampedAndStargramCountsMadeOdd) {
  struct Case {
    const char* command;
    std::int32_t n, same_as;
  };
  // Polygons and stars are held to 3 to 360 points. Stargrams need an odd count of at least 5, so
  // 4 becomes 5 and 8 becomes 9, but 1000 comes down to 359, because rounding 360 up would leave
  // the range.
  const Case cases[] = {
      {"Draw_Regular_Polygon", 1000, 360},
      {"Draw_Regular_Polygon", -5, 3},
      {"Draw_Star_Polygon", 2, 3},
      {"Draw_Star_Polygon", 400, 360},
      {"Draw_Stargram", 4, 5},
      {"Draw_Stargram", 1000, 359},
      {"Draw_Stargram", 8, 9},
  };
  for (const Case& c : cases) {
    Paper p(80, 80);
    const bool star = std::string_view(c.command) == "Draw_Star_Polygon";
    auto args = [&](std::int32_t n) {
      return star ? values({n, 40, 40, 35, 15, 0, 0, 1, kBlueGdi}) : values({n, 40, 40, 35, 0, 0, 1, kBlueGdi});
    };
    // The same command draws both pictures, with the count in range on screen 1 and the raw count
    // on screen 0. Screen 0 must be active again before the second call, or both drawings would
    // land on one picture.
    p.f.rt.set_active(1);
    ASSERT_EQ(p.f.call(c.command, args(c.same_as)), kDone);
    p.f.rt.set_active(0);
    ASSERT_EQ(p.f.call(c.command, args(c.n)), kDone);
    EXPECT_TRUE(p.same_pictures()) << c.command << " n = " << c.n;
  }
  EXPECT_EQ(draw::stargram_count(7), 7);
  EXPECT_EQ(draw::stargram_count(INT32_MIN), 5);
  EXPECT_EQ(draw::stargram_count(INT32_MAX), 359);
}

TEST(DrawPolygons, PenWidthBelowOneDrawsNoOutlineWhateverStyleAndColour) {
  for (const char* command : {"Draw_Regular_Polygon", "Draw_Rectangle", "Draw_Ellipse"}) {
    for (std::int32_t style : {0, 1, 6}) {
      Paper p(64, 64);
      const bool box = std::string_view(command) != "Draw_Regular_Polygon";
      // The box commands take two corners where the polygon takes count, centre, radius and angle;
      // both lists end with style, width 0 and blue.
      const auto args =
          box ? values({10, 10, 50, 40, style, 0, kBlueGdi}) : values({5, 32, 32, 20, 0, style, 0, kBlueGdi});
      ASSERT_EQ(p.f.call(command, args), kDone);
      int red = 0, blue = 0;
      for (std::uint32_t px : p.f.rt.picture(0)) {
        red += px == kRed;
        blue += px == kBlue;
      }
      // Enough red proves that the shape was filled, so the absence of blue cannot come from an
      // empty picture.
      EXPECT_GT(red, 100) << command << " style " << style;
      EXPECT_EQ(blue, 0) << command << " style " << style;
    }
  }
}

TEST(DrawPointArrays, CountsBeyondTheArrayOrBelowTwo) {
  struct Case {
    const char* command;
    std::int32_t count;
    std::int32_t want;
    bool draws;
  };
  // Three points are six integers, so a count of 4 is a size mismatch. Below two points the
  // commands differ: Draw_Polygon reports kDone without drawing, and Draw_Polyline reports
  // kUnsuitable. INT32_MAX must give a mismatch too, although twice that count does not fit in 32
  // bits.
  const Case cases[] = {
      {"Draw_Polygon", 3, kDone, true},
      {"Draw_Polygon", 4, kSizeMismatch, false},
      {"Draw_Polygon", 1, kDone, false},
      {"Draw_Polygon", -7, kDone, false},
      {"Draw_Polyline", 3, kDone, true},
      {"Draw_Polyline", 4, kSizeMismatch, false},
      {"Draw_Polyline", 1, kUnsuitable, false},
      {"Draw_Polyline", 0, kUnsuitable, false},
      {"Draw_Polygon", INT32_MAX, kSizeMismatch, false},
  };
  for (const Case& c : cases) {
    Paper p(32, 32);
    p.f.int_array("pts", {2, 2, 28, 4, 10, 28});  // three points
    const bool polygon = std::string_view(c.command) == "Draw_Polygon";
    std::vector<Arg> args = {Arg::var("pts"), Arg::val(c.count), Arg::val(0), Arg::val(1)};
    if (polygon) args.push_back(Arg::val(kBlueGdi));
    const test::Snapshot before = p.f.snapshot();
    EXPECT_EQ(p.f.call(c.command, args), c.want) << c.command << " count " << c.count;
    // The snapshot shows whether anything was drawn, which the status cannot, as kDone also covers
    // the polygon that draws nothing.
    EXPECT_EQ(!(p.f.snapshot() == before), c.draws) << c.command << " count " << c.count;
  }
}

TEST(DrawPolyline, DrawsTheLayersPolylineInTheCurrentColour) {
  Paper p(64, 64);
  p.f.int_array("pts", {4, 8, 30, 8, 30, 30, 8, 56, 58, 56});
  ASSERT_EQ(p.f.call("Draw_Polyline", {Arg::var("pts"), Arg::val(5), Arg::val(2)}), kDone);
  ScreenRecord& s = *p.f.rt.screen(1);
  const platform::Point pts[] = {{4, 8}, {30, 8}, {30, 30}, {8, 56}, {58, 56}};
  {
    // The command was given style 2 and no width, so this pen of width 1 also checks the default.
    draw::CallObjects objects(s, platform::create_pen(2, 1, s.current_color), nullptr);
    platform::polyline(s, draw::rows_of(s), pts, 5);
  }
  EXPECT_TRUE(p.same_pictures());
  EXPECT_FALSE(p.drawn().count({58, 56}));  // the last point left out
}

// The midpoint loops as written, setting pixels of a picture w x h.
Pixels straightforward_circle(int w, int h, std::int64_t cx, std::int64_t cy, std::int64_t r, bool filled) {
  Pixels out;
  const auto set = [&](std::int64_t x, std::int64_t y) {
    // Points are dropped one by one after 64-bit arithmetic, so clipping has no influence on the
    // course of the loops.
    if (x >= 0 && y >= 0 && x < w && y < h) out.insert({static_cast<int>(x), static_cast<int>(y)});
  };
  const auto row = [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {  // the line x0 -> x1 + 1, end left out
    // A negative radius swaps the ends: for r = -1 the row goes from cx + 1 to the end cx, steps
    // left and sets the single pixel cx + 1.
    const std::int64_t end = x1 + 1, step = end >= x0 ? 1 : -1;
    for (std::int64_t x = x0; x != end; x += step) set(x, y);
  };
  std::int64_t X = r, Y = 0, e = r;
  if (!filled) {
    for (;;) {
      set(cx + Y, cy + X), set(cx - Y, cy + X), set(cx + Y, cy - X), set(cx - Y, cy - X);
      // The exit stands between the two groups of four, so that radius 0 still sets the centre
      // before leaving.
      if (Y >= X) break;
      set(cx + X, cy + Y), set(cx - X, cy + Y), set(cx + X, cy - Y), set(cx - X, cy - Y);
      // For r = 2, e goes from 2 to 1 and then to -2. That lowers X to 1 and adds 2, and the loop
      // ends after setting points it already has, for 12 pixels in total.
      e -= 2 * Y + 1;
      ++Y;
      if (e < 0) {
        --X;
        e += 2 * X;
      }
    }
  } else {
    for (;;) {
      row(cy + Y, cx - X, cx + X);
      row(cy - Y, cx - X, cx + X);
      if (Y >= X) break;
      ++Y;
      e += 1 - 2 * Y;
      if (e < 0) {
        // Y has already gone up, so these rows at distance X reach Y - 1 to either side, the width
        // before the step. They are drawn just before X shrinks, when they are at their widest.
        row(cy + X, cx + 1 - Y, cx + Y - 1);
        row(cy - X, cx + 1 - Y, cx + Y - 1);
        --X;
        // The correction here is 2 * X + 1 against 2 * X for the outline, so the two loops cannot
        // be merged without changing pixels.
        e += 2 * X + 1;
      }
    }
  }
  return out;
}

TEST(DrawCircle, SmallRadiiAsTheBehaviourStates) {
  struct Case {
    std::int32_t r, fill;
    Pixels want;  // offsets from the centre (10, 10)
  };
  Pixels block, ring1, ring2;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      block.insert({dx, dy});
      if (dx != 0 || dy != 0) ring1.insert({dx, dy});
    }
  // Three pixels on each side of a 5 x 5 square, with the corners left out; the size check below
  // confirms that the four sides share none.
  for (int dx = -1; dx <= 1; ++dx)
    ring2.insert({dx, -2}), ring2.insert({dx, 2}), ring2.insert({-2, dx}), ring2.insert({2, dx});
  const Case cases[] = {{0, 0, {{0, 0}}}, {0, 1, {{0, 0}}}, {1, 0, ring1}, {1, 1, block}, {2, 0, ring2}};
  for (const Case& c : cases) {
    Paper p(21, 21);
    ASSERT_EQ(p.f.call("Draw_Circle", values({10, 10, c.r, c.fill})), kDone);
    Pixels want;
    for (auto [dx, dy] : c.want) want.insert({10 + dx, 10 + dy});
    EXPECT_EQ(p.drawn(), want) << "r = " << c.r << " fill " << c.fill;
    for (std::uint32_t px : p.f.rt.picture(0)) EXPECT_TRUE(px == kWhite || px == kRed);
  }
  EXPECT_EQ(ring2.size(), 12u);
}

TEST(DrawCircle, ClippedRowsAndColumnsMatchTheMidpointLoops) {
  const int w = 23, h = 17;
  // The range runs from negative radii, whose rows go leftwards, to circles far larger than the 23
  // x 17 picture. Four of the five centres lie outside it or on its corner, so that clipping is
  // tested on different sides.
  for (std::int64_t r = -3; r <= 70; ++r) {
    for (auto [cx, cy] : {std::pair<std::int64_t, std::int64_t>{11, 8}, {-9, 4}, {30, 20}, {5, -40}, {0, 0}}) {
      for (int fill : {0, 1}) {
        Paper p(w, h);
        ASSERT_EQ(p.f.call("Draw_Circle", values({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                                                  static_cast<std::int32_t>(r), fill})),
                  kDone);
        EXPECT_EQ(p.drawn(), straightforward_circle(w, h, cx, cy, r, fill != 0))
            << "r = " << r << " centre " << cx << "," << cy << " fill " << fill;
      }
    }
  }
}

TEST(DrawCircle, HugeRadiiCostOnlyThePicture) {
  const double started = test::processor_seconds();
  for (std::int32_t r : {INT32_MAX, 2000000000, 1 << 30}) {
    for (int fill : {0, 1}) {
      Paper p(40, 30);
      // The centre is put at 5 - r, so that the lowest row, cy + r, is row 5 of the picture.
      // Stepping through such a circle from its start would take hundreds of millions of steps or
      // more, which the time limit is meant to catch.
      ASSERT_EQ(p.f.call("Draw_Circle", values({20, 5 - r, r, fill})), kDone);  // the bottom of the circle is in sight
      EXPECT_FALSE(p.drawn().empty()) << r << " fill " << fill;
    }
  }
  EXPECT_LT(test::processor_seconds() - started, 2.0);
}

TEST(DrawFlareLine, RaysTowardsTheCentreAndTheCentreSetOnce) {
  // n = 1 becomes 2: straight up and straight down.
  Paper p(41, 41);
  ASSERT_EQ(p.f.call("Draw_Flare_Line", values({1, 20, 20, 10})), kDone);
  Pixels want;
  for (int y = 10; y <= 30; ++y) want.insert({20, y});
  EXPECT_EQ(p.drawn(), want);

  // Side rays: m = 1, 10 degrees, against the lines drawn directly.
  Paper q(64, 64);
  // Five main rays with one side ray 10 degrees to either side of each make the 15 starting points
  // below, all at radius 28.
  ASSERT_EQ(q.f.call("Draw_Flare_Line", values({5, 32, 32, 28, 0, 1, 10000})), kDone);
  ScreenRecord& s = *q.f.rt.screen(1);
  const platform::Point ends[] = {{32, 4},  {37, 4},  {27, 4},  {59, 23}, {60, 28}, {57, 19}, {48, 55}, {44, 57},
                                  {52, 51}, {16, 55}, {12, 51}, {20, 57}, {5, 23},  {7, 19},  {4, 28}};
  {
    draw::CallObjects objects(s, platform::create_pen(0, 0, s.current_color), nullptr);
    for (const platform::Point& e : ends) {
      platform::move_to(s, e.x, e.y);
      // A GDI line leaves out its end point, so the rays drawn inwards never set the centre, and
      // it takes a separate set_pixel afterwards. The direction matters too, because a line drawn
      // outwards may choose other pixels.
      platform::line_to(s, draw::rows_of(s), 32, 32);
    }
    platform::set_pixel(s, draw::rows_of(s), 32, 32, s.current_color);
  }
  EXPECT_TRUE(q.same_pictures());
}

TEST(DrawFrame, CornersOnceAndFarCornersSaturated) {
  Paper p(20, 20);
  // The last two values are offsets to the far corner, not pixel counts: 2 + 5 = 7 and 3 + 4 = 7,
  // with both corners included.
  ASSERT_EQ(p.f.call("Draw_Frame", values({2, 3, 5, 4})), kDone);
  Pixels want;
  for (int x = 2; x <= 7; ++x) want.insert({x, 3}), want.insert({x, 7});
  for (int y = 3; y <= 7; ++y) want.insert({2, y}), want.insert({7, y});
  EXPECT_EQ(p.drawn(), want);
  // A frame whose far corner lies beyond the 32-bit range: its top and left sides.
  Paper q(20, 20);
  // 5 + INT32_MAX does not fit in 32 bits. A sum that wrapped round to a negative number would put
  // the far sides to the left and above, instead of out of sight to the right and below.
  ASSERT_EQ(q.f.call("Draw_Frame", values({5, 6, INT32_MAX, INT32_MAX})), kDone);
  Pixels far;
  for (int x = 5; x < 20; ++x) far.insert({x, 6});
  for (int y = 6; y < 20; ++y) far.insert({5, y});
  EXPECT_EQ(q.drawn(), far);
}

TEST(DrawShapes, HugeBoxesAreClippedAndCostOnlyThePicture) {
  const double started = test::processor_seconds();
  for (const char* command : {"Draw_Rectangle", "Draw_Ellipse"}) {
    Paper p(50, 40);
    // The box is 4000000000 wide, more than a signed 32-bit integer holds. The picture lies deep
    // inside both shapes, so every pixel must have the fill colour and no outline may show.
    ASSERT_EQ(p.f.call(command, values({-2000000000, -2000000000, 2000000000, 2000000000, 0, 3, kBlueGdi})), kDone);
    for (std::uint32_t px : p.f.rt.picture(0)) EXPECT_EQ(px, kRed) << command;
  }
  Paper q(50, 40);
  q.f.int_array("pts", {-2000000000, -2000000000, 2000000000, -1999999999, 0, 2000000000});
  ASSERT_EQ(q.f.call("Draw_Polygon", {Arg::var("pts"), Arg::val(3), Arg::val(0), Arg::val(4), Arg::val(kBlueGdi)}),
            kDone);
  EXPECT_LT(test::processor_seconds() - started, 2.0);
}

// The widest pens, of every style, on boxes small and huge (a fuzzed call
// overflowed the pen's width + 1): drawn, clipped, at the picture's cost.
TEST(DrawShapes, WidestPensOfEveryStyle) {
  const double started = test::processor_seconds();
  for (const char* command : {"Draw_Rectangle", "Draw_Ellipse"})
    for (const std::int32_t style : {0, 1, 5, 6})
      for (const std::int32_t box : {20, 2000000000}) {
        Paper p(30, 20);
        // The box reaches the same distance from (5, 4) on every side, and 5 + 2000000000 still
        // fits in 32 bits, so the overflow risk lies in the pen's width and not in the test's own
        // sums.
        ASSERT_EQ(p.f.call(command, values({5 - box, 4 - box, 5 + box, 4 + box, style, INT32_MAX, kBlueGdi})), kDone)
            << command << " style " << style;
      }
  EXPECT_LT(test::processor_seconds() - started, 2.0);
}

}  // namespace
}  // namespace tessera
