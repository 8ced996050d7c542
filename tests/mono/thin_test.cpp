// Two-tone thinning: the clean-up operations, the thinning passes and their
// labels, the end of the passes, and the output styles. Refusals, the fill
// before the read and the working memory are tested with the other threshold
// commands (twotone_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/status.hpp"
#include "mono/thin.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using Picture = std::vector<std::string>;

// Multiplying by 0x010101 copies a level of 0 to 255 into the three colour bytes, so gray(254) is
// 0xFEFEFE. A larger level would carry from one byte into the next.
std::uint32_t gray(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

// The defaults ask for neither clean-up nor thinning, which leaves the plain two-tone picture.
// Tests also fill this by position, so {1, 1, 1, 0} depends on the order of the fields.
struct Settings {
  std::int32_t cleanup = 0, repeat = 1, thinning = 0, style = 0;
};

// Runs Mono_TwoTone_Thin on a picture drawn from text (rows top first, '#'
// black, '.' white) with light white and dark black, and reads the result
// back: '#' black, '.' white, digit L the shade G[255 - L] of a pixel removed
// in pass L (style 2), letter 'a' + L - 1 the shade G[L] (style 3).
struct ThinRun {
  Picture picture;
  int passes = 0;  // the yields, one before each pass
};

// Every call builds its own Runtime, so the yields counted belong to one command and a returned
// picture can be fed straight into another call. The rows must be non-empty and of equal length,
// because the width is taken from the first one.
ThinRun thin(const Picture& rows, Settings s) {
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  Runtime rt;
  rt.add_screen(0, w, h, 0x777777);
  rt.add_screen(3, w, h);
  rt.set_active(0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rt.set_pixel(3, x, y, rows[y][x] == '#' ? 0 : 0xFFFFFF);
  // The omitted arguments leave the colours and the block count at their defaults. EXPECT_EQ is
  // used because the ASSERT macros can only return from a void function, and this one returns a
  // ThinRun.
  EXPECT_EQ(
      rt.call("Mono_TwoTone_Thin", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                                    Arg::val(s.cleanup), Arg::val(s.repeat), Arg::val(s.thinning), Arg::val(s.style)}),
      kDone);
  ThinRun run;
  run.passes = rt.yields;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = rt.pixel(0, x, y);
      // A colour that matches nothing below stays '?', which no expected picture contains. A pixel
      // left at the initial 0x777777 or given a wrong shade therefore fails the comparison.
      char ch = '?';
      if (c == 0)
        ch = '#';
      else if (c == 0xFFFFFF)
        ch = '.';
      // One character covers passes 1 to 9, and a pixel removed in pass 10 would read as '?'. With
      // style 2, label 1 is 0xFEFEFE, so it cannot be confused with white; with style 3 it is
      // 0x010101, just beside black.
      for (int l = 1; l <= 9; ++l) {
        if (s.style == 2 && c == gray(255 - l)) ch = static_cast<char>('0' + l);
        if (s.style == 3 && c == gray(l)) ch = static_cast<char>('a' + l - 1);
      }
      row += ch;
    }
    run.picture.push_back(row);
  }
  return run;
}

Settings thinning(std::int32_t control, std::int32_t style = 0) { return {0, 1, control, style}; }
Settings cleanup(std::int32_t operation, std::int32_t repeat = 1) { return {operation, repeat, 0, 0}; }

const Picture kBar = {
    ".........",  //
    ".#######.",  //
    ".#######.",  //
    ".#######.",  //
    ".........",
};

const Picture kSquare = {
    ".......",  //
    ".#####.",  //
    ".#####.",  //
    ".#####.",  //
    ".#####.",  //
    ".#####.",  //
    ".......",
};

// The end pixels of the middle row go in pass 1 because they still have object neighbours on one
// side only, in a single group. In pass 2 each end of the remaining five has just one neighbour
// and stays, while the pixels between them join two sides and stay too.
TEST(MonoTwoToneThin, BarThinsToItsMiddleRowWithoutTheEnds) {
  const ThinRun run = thin(kBar, thinning(1));
  EXPECT_EQ(run.picture, (Picture{
                             ".........",  //
                             ".........",  //
                             "..#####..",  //
                             ".........",  //
                             ".........",
                         }));
  EXPECT_EQ(run.passes, 2) << "pass 2 removes nothing and ends the thinning";
  EXPECT_EQ(thin(kBar, thinning(1, 2)).picture, (Picture{
                                                    ".........",  //
                                                    ".1111111.",  //
                                                    ".1#####1.",  //
                                                    ".1111111.",  //
                                                    ".........",
                                                }))
      << "the outline, with the middle row's ends, carries label 1";
}

// Within a pass, pixels already removed still count as object for their neighbours. The centre
// therefore sees four direct neighbours in pass 2 and stays, although the ring around it is going.
// Pass 3 finds it alone and removes nothing, which gives the count of 3.
TEST(MonoTwoToneThin, SquareShrinksToItsCentreRingByRing) {
  const ThinRun run = thin(kSquare, thinning(1, 2));
  EXPECT_EQ(run.picture, (Picture{
                             ".......",  //
                             ".11111.",  //
                             ".12221.",  //
                             ".12#21.",  //
                             ".12221.",  //
                             ".11111.",  //
                             ".......",
                         }));
  EXPECT_EQ(run.passes, 3);
}

TEST(MonoTwoToneThin, SmallObjectsAndLineEnds) {
  struct Case {
    const char* what;
    Picture picture, want;
  };
  // The scan runs from the bottom row up and from left to right. In the 2 x 2 case the first three
  // pixels each still have an unremoved neighbour and go; the upper right one then has none left
  // and is kept, so the object does not vanish.
  const Case cases[] = {
      {"2 x 2 keeps the pixel visited last, the upper right",
       {"....", ".##.", ".##.", "...."},
       {"....", "..#.", "....", "...."}},
      {"a single pixel stays", {"...", ".#.", "..."}, {"...", ".#.", "..."}},
      {"one-pixel lines and their ends stay",
       {"......", ".####.", "......", "#.....", ".#....", "..#..."},
       {"......", ".####.", "......", "#.....", ".#....", "..#..."}},
      {"objects at the picture's edges: outside is background", {"###", "###", "###"}, {"...", ".#.", "..."}},
  };
  for (const Case& c : cases) EXPECT_EQ(thin(c.picture, thinning(1)).picture, c.want) << c.what;
}

TEST(MonoTwoToneThin, ThinningControlLimitsThePasses) {
  struct Case {
    std::int32_t control;
    int passes;
    Picture want;
  };
  const Picture centre = {".......", ".......", ".......", "...#...", ".......", ".......", "......."};
  const Picture core = {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."};
  // A control of 0 or less runs no pass, 1 runs until nothing changes, and a larger value allows
  // control - 1 passes. Control 3 stops after pass 2 with the centre already reached; control 4
  // permits a third pass, which removes nothing, so it matches the unlimited result.
  const Case cases[] = {
      {0, 0, kSquare}, {-1, 0, kSquare}, {INT32_MIN, 0, kSquare}, {2, 1, core},
      {3, 2, centre},  {4, 3, centre},   {INT32_MAX, 3, centre},
  };
  for (const Case& c : cases) {
    const ThinRun run = thin(kSquare, thinning(c.control));
    EXPECT_EQ(run.picture, c.want) << "control " << c.control;
    EXPECT_EQ(run.passes, c.passes) << "control " << c.control;
  }
}

// Thinning written directly from its definition on a class plane (memory
// order, 255 object, 0 background), with the pass limit of control.
std::vector<int> reference_thinning(std::vector<int> v, int w, int h, int control) {
  // The neighbours run round the pixel starting at the right, with direct ones at even k and
  // diagonal ones at odd k. A dy of -1 is the previous row in memory, which is the row below on
  // the screen.
  const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  // Counts the separate groups of object pixels around the centre: a group is found where a direct
  // neighbour is background and one of the next two is object. A pixel inside a horizontal line
  // has a[0] and a[4] set and gives 2, so removing it would cut the line. The step k = 6 reads
  // a[8], which must repeat a[0].
  auto connectivity = [](const int(&a)[9]) {
    int c = 0;
    for (int k = 0; k < 8; k += 2) c += a[k] == 0 && (a[k + 1] == 1 || a[k + 2] == 1);
    return c;
  };
  for (int l = 1; control > 0; ++l) {
    int removed = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (v[y * w + x] != 255) continue;
        int a[9], b[8], value[8];
        for (int k = 0; k < 8; ++k) {
          const int nx = x + dx[k], ny = y + dy[k];
          // Outside the picture the value is -1, which equals neither 255 nor a label, so it acts
          // as background without being mistaken for a removed pixel.
          value[k] = nx >= 0 && ny >= 0 && nx < w && ny < h ? v[ny * w + nx] : -1;
          // a still counts pixels removed in this pass as object, while b counts only those that
          // remain. Labels of earlier passes are background in both.
          a[k] = value[k] == 255 || value[k] == l;
          b[k] = value[k] == 255;
        }
        a[8] = a[0];
        int count = 0, kept = 0;
        for (int k = 0; k < 8; ++k) count += a[k], kept += b[k];
        // A pixel stays when it is enclosed on its four direct sides, when it is isolated or a
        // line end, when every neighbour left to it has gone in this pass, or when its removal
        // would split or close up the ring of neighbours.
        if (a[0] + a[2] + a[4] + a[6] >= 4 || count <= 1 || kept == 0 || connectivity(a) != 1) continue;
        int t[9];
        std::copy(a, a + 9, t);
        t[2] = 0;
        // Neighbours 2 and 4 were visited earlier in the pass, so each is tried as truly gone. In
        // a bar two pixels thick the lower row goes first; for an inner pixel of the upper row,
        // clearing neighbour 2 raises the group count from 1 to 2, so it stays and the bar does
        // not disappear.
        if (value[2] == l && connectivity(t) != 1) continue;
        std::copy(a, a + 9, t);
        t[4] = 0;
        if (value[4] == l && connectivity(t) != 1) continue;
        // The label is written in place, because later pixels of the same pass must see it.
        v[y * w + x] = l;
        ++removed;
      }
    if (removed == 0 || (control >= 2 && l >= control - 1) || l >= 254) break;
  }
  return v;
}

TEST(MonoTwoToneThin, MatchesThinningWrittenFromItsDefinition) {
  // Black and white pictures of overlapping rectangles, wide enough for the
  // interior columns to be scanned several at a time.
  test::Prng rng(17);
  for (int w : {8, 9, 10, 17, 45, 64})
    for (int h : {3, 21})
      for (std::int32_t control : {1, 3}) {
        Runtime rt;
        rt.add_screen(0, w, h);
        rt.add_screen(3, w, h);
        rt.set_active(0);
        // Every third rectangle is white and cuts into the black ones, which gives holes, notches
        // and separate pieces. Sizes reach 20 x 12 before clipping to the picture.
        for (int k = 0; k < 9; ++k) {
          const int x0 = static_cast<int>(rng.below(static_cast<std::uint32_t>(w)));
          const int y0 = static_cast<int>(rng.below(static_cast<std::uint32_t>(h)));
          const int x1 = std::min(w, x0 + 1 + static_cast<int>(rng.below(20)));
          const int y1 = std::min(h, y0 + 1 + static_cast<int>(rng.below(12)));
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) rt.set_pixel(3, x, y, k % 3 == 2 ? 0xFFFFFF : 0);
        }
        rt.set_pixel(3, 0, 0, 0);  // both classes present
        rt.set_pixel(3, w - 1, h - 1, 0xFFFFFF);
        std::vector<int> plane(static_cast<std::size_t>(w * h));
        // The plane is stored bottom row first, hence h - 1 - y. The flip matters because the scan
        // order decides which pixel of an even-width object survives.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            plane[static_cast<std::size_t>(y * w + x)] = rt.pixel(3, x, h - 1 - y) == 0 ? 255 : 0;
        const std::vector<int> want = reference_thinning(plane, w, h, control);
        ASSERT_EQ(rt.call("Mono_TwoTone_Thin", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                                                Arg::omit(), Arg::omit(), Arg::val(control), Arg::val(2)}),
                  kDone);
        // Style 2 paints label L as level 255 - L, so subtracting from 255 restores the plane's
        // own values: white gives 0, black gives 255 and a removed pixel gives its pass number.
        std::vector<int> got(plane.size());
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            got[static_cast<std::size_t>(y * w + x)] = 255 - static_cast<int>(rt.pixel(0, x, h - 1 - y) & 0xFF);
        ASSERT_EQ(got, want) << w << " x " << h << " control " << control;
      }
}

TEST(MonoTwoToneThin, ThinningEndsAfterPass254) {
  // A black picture of 520 x 520 is one object that needs 259 passes; the
  // 254th ring from the border is the last removed.
  Runtime rt;
  rt.add_screen(0, 520, 520);
  rt.add_screen(3, 520, 520, 0);
  rt.set_active(0);
  ASSERT_EQ(rt.call("Mono_TwoTone_Thin", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                                          Arg::omit(), Arg::val(1), Arg::val(2)}),
            kDone);
  // Control 1 sets no limit, so the cap itself ends the run. A label of 255 would equal the object
  // value and be painted as level 0, the same as the remaining object.
  EXPECT_EQ(rt.yields, 254);
  EXPECT_EQ(rt.pixel(0, 0, 0), gray(254)) << "pass 1";
  // Column 253 lies in the 254th ring, so its shade is 255 - 254 = 1. Column 254 is one ring
  // further in and stays black.
  EXPECT_EQ(rt.pixel(0, 253, 260), gray(1)) << "pass 254";
  EXPECT_EQ(rt.pixel(0, 254, 260), 0u) << "not removed";
  EXPECT_EQ(rt.pixel(0, 260, 260), 0u);
}

TEST(MonoTwoToneThin, CleanUpSteps) {
  const Picture dots = {
      ".......",  //
      ".#...#.",  //
      "...#...",  //
      "..###.#",  //
      "...#...",  //
      "#...#.#",
  };
  struct Case {
    const char* what;
    Settings settings;
    Picture picture, want;
  };
  // In the first case the bottom pixel in column 4 survives because it touches the cross
  // diagonally. Shrinking treats the outside as no reason to remove a pixel, unlike thinning,
  // where outside is background. In the closing, the two pixels grow into a 5 x 3 block, which
  // shrinks back to the three pixels of its middle row.
  const Case cases[] = {
      {"1: isolated dark pixels go",
       cleanup(1),
       dots,
       {".......", ".......", "...#...", "..###..", "...#...", "....#.."}},
      {"2: isolated light pixels go", cleanup(2), {"###.", "#.#.", "####", "##.."}, {"###.", "###.", "####", "##.."}},
      {"3 with 2 repeats: grown by two pixels, diagonals counting as one",
       cleanup(3, 2),
       {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
       {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}},
      {"4: shrunk, but not from the picture's edges",
       cleanup(4),
       {"####.", "####.", "####.", "....."},
       {"###..", "###..", ".....", "....."}},
      {"6: a closing bridges a gap",
       cleanup(6),
       {".......", ".......", "..#.#..", ".......", "......."},
       {".......", ".......", "..###..", ".......", "......."}},
      {"repeat 0: growing changes nothing", cleanup(3, 0), dots, dots},
      {"repeat -4: shrinking changes nothing", cleanup(4, -4), dots, dots},
      {"11: no clean-up", cleanup(11), dots, dots},
      {"0: no clean-up", cleanup(0), dots, dots},
  };
  for (const Case& c : cases) EXPECT_EQ(thin(c.picture, c.settings).picture, c.want) << c.what;

  // Clean-up comes before thinning: the isolated pixels of `dots` would stay.
  EXPECT_EQ(thin(dots, {1, 1, 1, 0}).picture, thin(thin(dots, cleanup(1)).picture, thinning(1)).picture);
  // Guards the comparison above: if clean-up made no difference to the thinned picture, the
  // equality would prove nothing about the order.
  EXPECT_NE(thin(dots, thinning(1)).picture, thin(dots, {1, 1, 1, 0}).picture);
}

TEST(MonoTwoToneThin, CompositeCleanUpsRunTheirStepsInOrder) {
  // Black and white results are their own classes again, so the steps can be
  // chained through the command: 5 = 1, 2; 6 = 3, 4; 7 = 1, 3; 8 = 2, 4;
  // 9 = 4, 1; 10 = 1, 3, 4, 1.
  const Picture noisy = {
      "#..#....#.", ".##.#..#..", "..#.##.#.#", "#.####....", "....##.###",
      ".#..#..#.#", "###....#..", ".#..##.##.", "..#.#..#..", "#......#.#",
  };
  const std::vector<std::vector<std::int32_t>> steps = {{1, 2}, {3, 4}, {1, 3}, {2, 4}, {4, 1}, {1, 3, 4, 1}};
  for (std::int32_t repeat : {1, 2}) {
    for (std::int32_t op = 5; op <= 10; ++op) {
      Picture chained = noisy;
      // The table starts at operation 5, hence op - 5. The repeat count goes to each single step,
      // so the composite must apply it to its growing and shrinking steps alike.
      for (std::int32_t step : steps[static_cast<std::size_t>(op - 5)])
        chained = thin(chained, cleanup(step, repeat)).picture;
      EXPECT_EQ(thin(noisy, cleanup(op, repeat)).picture, chained) << "operation " << op << " repeat " << repeat;
      EXPECT_NE(chained, noisy) << "operation " << op << " must change the picture";
    }
  }
}

TEST(MonoTwoToneThin, LightObjectStyles) {
  // The bar in white on black: styles 1 and 3 thin the light class.
  Picture inverse = kBar;
  for (std::string& row : inverse)
    for (char& c : row) c = c == '#' ? '.' : '#';
  // Pixels removed by the thinning take the dark colour here, just like the background, so only
  // the five remaining pixels are light.
  EXPECT_EQ(thin(inverse, thinning(1, 1)).picture, (Picture{
                                                       "#########",  //
                                                       "#########",  //
                                                       "##.....##",  //
                                                       "#########",  //
                                                       "#########",
                                                   }))
      << "style 1: everything but the remaining object painted dark";
  EXPECT_EQ(thin(inverse, thinning(1, 3)).picture, (Picture{
                                                       "#########",  //
                                                       "#aaaaaaa#",  //
                                                       "#a.....a#",  //
                                                       "#aaaaaaa#",  //
                                                       "#########",
                                                   }))
      << "style 3: background G[0], removed pixels G[1], the object keeps the light colour";
  // Values outside 0 to 3 share one result: the light class is thinned, what remains of it turns
  // dark and everything else turns light. Without thinning that is the two-tone picture with its
  // colours exchanged.
  for (std::int32_t style : {4, -1, 99}) {
    EXPECT_EQ(thin(inverse, thinning(1, style)).picture, (Picture{
                                                             ".........",  //
                                                             ".........",  //
                                                             "..#####..",  //
                                                             ".........",  //
                                                             ".........",
                                                         }))
        << "style " << style << ": the remaining light pixels painted dark";
    Picture swapped = inverse;
    for (std::string& row : swapped)
      for (char& c : row) c = c == '#' ? '.' : '#';
    EXPECT_EQ(thin(inverse, thinning(0, style)).picture, swapped) << "style " << style << " without thinning";
  }
  // With no pass run there are no labels, so no intermediate shade appears.
  EXPECT_EQ(thin(kBar, thinning(0, 2)).picture, kBar) << "style 2 without thinning: the two-tone picture";
}

}  // namespace
}  // namespace tessera
