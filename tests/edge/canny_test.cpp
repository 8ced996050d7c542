// Canny edges: direction codes, the stated step edges, a ring drawn thin and
// closed, the clamps, the bold thickening, progress, and the chunked interior
// against the straightforward sums.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "edge/canny.hpp"
#include "edge_fixture.hpp"

namespace tessera {
namespace {

using edge_test::Fixture;
using edge_test::kOmit;
using edge_test::Rows;

// The gradient becomes one of eight neighbour codes, counted in steps of 45 degrees with y growing
// downwards: 0 points right, 2 up, 4 left and 6 down, and the odd codes are the diagonals between
// them. A zero gradient has no direction but still has to give a usable code, 2, because the code
// serves as an index into neighbour steps.
TEST(EdgeCanny, DirectionCodes) {
  struct Case {
    double ix, iy;
    int want;
  };
  // The border between an axis and a diagonal lies at tan(23 degrees), about 0.424. So (10, -4)
  // with ratio 0.4 stays at 0, while (10, -5) with ratio 0.5 moves on to 1.
  const Case cases[] = {
      {1, 0, 0},   {0, 1, 6},  {0, 0, 2},  {0, -3, 2}, {-2, 0, 4},  {5, 5, 7},   {5, -5, 1},
      {-5, -5, 3}, {-5, 5, 5}, {10, 1, 0}, {1, 10, 6}, {10, -4, 0}, {10, -5, 1}, {-1, -10, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(edge::canny_direction(c.ix, c.iy), c.want) << c.ix << ", " << c.iy;
}

TEST(EdgeCanny, DirectionByRatioEqualsTheArcTangentForm) {
  // Random gradients of every sign and size, zeros, equal components, and
  // ratios within a few units in the last place of tan(23 degrees) on both
  // sides, where only the arc tangent can tell.
  test::Prng rng(8);
  // 57.29... is the number of degrees in a radian, so the quotient is 23 degrees in radians, as
  // std::tan expects.
  const double bound = std::tan(23 / 57.29577951308232);
  std::vector<std::pair<double, double>> cases = {{0, 0}, {0, 2}, {0, -2}, {3, 0}, {-3, 0}, {4, 4}, {-4, 4}};
  for (int n = 0; n < 200000; ++n) {
    // The 1 added to the divisor rules out a division by zero; the varying divisor mixes large
    // whole values with small fractions.
    const double a = (static_cast<double>(rng.below(2000001)) - 1000000) / (1 + rng.below(1000));
    const double b = (static_cast<double>(rng.below(2000001)) - 1000000) / (1 + rng.below(1000));
    cases.emplace_back(a, b);
  }
  // Pass n starts again from the bound and walks |n| representable doubles towards 0 or towards 1;
  // pass 0 tests the bound itself.
  for (int ulps = -40; ulps <= 40; ++ulps) {
    double t = bound;
    for (int u = 0; u < std::abs(ulps); ++u) t = std::nextafter(t, ulps < 0 ? 0.0 : 1.0);
    // Multiplying by sizes other than 1 rounds the product, so the ratio recomputed from the pair
    // may land a step away from t.
    for (const double big : {1.0, 3.0, 1000.0, 1e-3}) {
      const double small = t * big;
      // Here the x component dominates, which tests the borders next to codes 0 and 4 in the four
      // sign combinations; the swapped pairs below do the same next to codes 2 and 6.
      cases.insert(cases.end(), {{big, small}, {big, -small}, {-big, small}, {-big, -small}});
      cases.insert(cases.end(), {{small, big}, {small, -big}, {-small, big}, {-small, -big}});
    }
  }
  for (const auto& [ix, iy] : cases)
    ASSERT_EQ(edge::canny_direction_by_ratio(ix, iy), edge::canny_direction(ix, iy)) << ix << ", " << iy;
}

// A call with the progress window (fetched without a default) 0 unless given.
std::int32_t canny(Fixture& f, const char* command, std::vector<std::int64_t> p) {
  // Short lists are filled up with omitted parameters, so a test names just the leading ones it
  // cares about. Index 3 is the threshold, 4 the scale, 5 the radius and 8 the progress window.
  p.resize(9, kOmit);
  if (p[8] == kOmit) p[8] = 0;
  return f.call(command, p);
}

// Columns 0 to split - 1 are black and the rest white. split must not exceed w, as the columns are
// indexed unchecked.
Rows step(int w, int h, int split) {
  Rows rows(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), 255));
  for (auto& row : rows)
    for (int x = 0; x < split; ++x) row[static_cast<std::size_t>(x)] = 0;
  return rows;
}

TEST(EdgeCanny, StepEdgeGivesOneLineInTheLastBlackColumn) {
  Fixture f(12, 6);
  f.levels(step(12, 6, 6));
  ASSERT_EQ(canny(f, "Edge_Canny", {kOmit, kOmit, kOmit, kOmit, 2000, 3}), 0);
  std::vector<int> line(12, 0);
  // With split 6 the black columns are 0 to 5, so the line belongs in column 5.
  line[5] = 255;
  EXPECT_EQ(f.strengths(), Rows(6, line));
  // The defaults see no edge in a perfectly sharp step: D is exactly 0 on the
  // dark side.
  ASSERT_EQ(canny(f, "Edge_Canny", {}), 0);
  EXPECT_EQ(f.strengths(), Rows(6, std::vector<int>(12, 0)));
  // Bold: the line and a column on either side.
  ASSERT_EQ(canny(f, "Edge_Canny_Bold", {kOmit, kOmit, kOmit, kOmit, 2000, 3}), 0);
  line[4] = line[6] = 255;
  EXPECT_EQ(f.strengths(), Rows(6, line));
}

TEST(EdgeCanny, RingComesOutThinAndClosed) {
  const int n = 32;
  Rows rows(n, std::vector<int>(n, 0));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Doubled coordinates put the centre at 15.5, between two pixels, without fractions. The
      // limit of 20 is then a radius of 10 pixels, and the disc spans columns and rows 6 to 25.
      const int dx = 2 * x - 31, dy = 2 * y - 31;
      if (dx * dx + dy * dy <= 20 * 20) rows[y][x] = 255;
    }
  Fixture f(n, n);
  f.levels(rows);
  ASSERT_EQ(canny(f, "Edge_Canny", {kOmit, kOmit, kOmit, kOmit, 2000, 3}), 0);
  const Rows s = f.strengths();
  int edges = 0;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      edges += s[y][x] == 255;
      EXPECT_FALSE(s[y][x] && s[y + 1][x] && s[y][x + 1] && s[y + 1][x + 1]) << "2 x 2 block at " << x << "," << y;
    }
  // A blank map would pass the 2 x 2 check above, so a minimum number of edge pixels is asked for
  // as well.
  EXPECT_GT(edges, 40);
  // Closed: the centre cannot reach the picture's border through 4-connected
  // pixels that are not edges.
  std::vector<std::vector<bool>> seen(n, std::vector<bool>(n, false));
  // A flood fill with its own stack. It moves in four directions, so a line whose pixels touch
  // just at their corners still holds it in.
  std::vector<std::pair<int, int>> todo{{n / 2, n / 2}};
  seen[n / 2][n / 2] = true;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    // This has to come before the neighbours are visited: a pixel off the border has its four
    // neighbours inside the picture, so nx and ny need no range check.
    ASSERT_FALSE(x == 0 || y == 0 || x == n - 1 || y == n - 1) << "the inside leaks out";
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& k : d) {
      const int nx = x + k[0], ny = y + k[1];
      if (!seen[ny][nx] && s[ny][nx] == 0) {
        // Marking on push, not on pop, keeps a pixel from entering the stack twice.
        seen[ny][nx] = true;
        todo.push_back({nx, ny});
      }
    }
  }
}

TEST(EdgeCanny, ClampsAndThresholds) {
  Fixture f(9, 7);
  test::Prng rng(3);
  test::random_picture(f.rt, 3, rng, 4);
  // Returns a copy of the strengths, so two runs inside one comparison do not disturb each other
  // although both draw on screen 0.
  auto run = [&](std::vector<std::int64_t> p) {
    EXPECT_EQ(canny(f, "Edge_Canny", p), 0);
    return f.strengths();
  };
  const Rows one = run({kOmit, kOmit, kOmit, 0, kOmit, 1});
  EXPECT_EQ(run({kOmit, kOmit, kOmit, 0, kOmit, 0}), one) << "radius 0 acts as 1";
  EXPECT_EQ(run({kOmit, kOmit, kOmit, 0, kOmit, -3}), one) << "radius -3 acts as 1";
  EXPECT_EQ(run({kOmit, kOmit, kOmit, 0, 17000, 17}), run({kOmit, kOmit, kOmit, 0, 17000, 16})) << "17 acts as 16";
  EXPECT_EQ(run({kOmit, kOmit, kOmit, 0, 0}), run({kOmit, kOmit, kOmit, 0, 1})) << "scale 0 acts as 1";
  EXPECT_EQ(run({kOmit, kOmit, kOmit, 0, -5}), run({kOmit, kOmit, kOmit, 0, 1})) << "scale -5 acts as 1";
  EXPECT_EQ(run({kOmit, kOmit, kOmit, 1000}), Rows(7, std::vector<int>(9, 0))) << "a large threshold draws nothing";
  // Progress: one step after every row, to the window named.
  f.rt.messages.clear();
  ASSERT_EQ(canny(f, "Edge_Canny_Bold", {kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, 1234}), 0);
  ASSERT_EQ(f.rt.messages.size(), 7u);
  for (const MessageRecord& m : f.rt.messages) EXPECT_EQ(m.message, 0x405u);
}

// Clean-up has to run before the thickening, since a lone pixel grown to 3 x 3 would no longer be
// isolated. Mode 0 removes nothing, 1 removes lone pixels and 2 removes pairs too. The lone pixel
// at (2, 1) grows to columns 1 to 3 of rows 0 to 2.
TEST(EdgeCanny, BoldThickensAfterItsCleanUp) {
  struct Case {
    std::int32_t cleanup;
    Rows map, want;
  };
  const Rows lone = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  const Rows pair = {{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}};
  const Rows empty(4, std::vector<int>(4, 0));
  const Case cases[] = {
      {0, lone, {{0, 255, 255, 255}, {0, 255, 255, 255}, {0, 255, 255, 255}, {0, 0, 0, 0}}},
      {1, lone, empty},
      {2, lone, empty},
      {1, pair, {{255, 255, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 255, 255, 255}}},
      {2, pair, empty},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data, copy(16);
    for (const auto& row : c.map)
      for (int v : row) data.push_back(static_cast<std::uint8_t>(v));
    edge::canny_thicken(edge::EdgeMap{data.data(), 4, 4}, c.cleanup, copy.data());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(data[y * 4 + x], c.want[y][x]) << "clean-up " << c.cleanup;
  }
}

TEST(EdgeCanny, ChunkedInteriorEqualsTheStraightforwardSums) {
  test::Prng rng(21);
  for (const int radius : {1, 2, 3, 16})
    for (int w = 1; w <= 9; ++w)
      for (int h = 1; h <= 5; ++h) {
        // A full window fits at width - 2 * radius positions, which is w - 1. The interior run is
        // therefore 0 to 8 pixels long, or 308 when w is 9, which covers leftovers shorter than a
        // chunk as well as long runs.
        const int width = w + 2 * radius - 1 + (w == 9 ? 300 : 0), height = h + 2;
        filter::DerivativeKernels k;
        filter::derivative_kernels(radius * 0.7, radius, k);
        const std::vector<std::uint8_t> gray = edge_test::random_plane(rng, width, height);
        std::vector<std::uint8_t> map(gray.size());
        std::vector<double> doubles(edge::canny_row_doubles(width));
        std::vector<std::uint8_t> bytes(edge::canny_row_bytes(width));
        edge::canny_edges(gray.data(), width, height, k, 3.0, edge::EdgeMap{map.data(), width, height}, doubles.data(),
                          bytes.data(), {});
        // The sums of the whole picture are gathered first, because the edge test also reads a
        // neighbour that may come later in the scan.
        std::vector<edge::CannySums> sums;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) sums.push_back(edge::canny_sums_at(gray.data(), width, height, x, y, k));
        const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
        int found = 0;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const edge::CannySums& s = sums[static_cast<std::size_t>(y * width + x)];
            const int d = edge::canny_direction(s.ix, s.iy);
            int nx = x + dx[d], ny = y + dy[d];
            // A step off the picture is cancelled on that axis alone: code 3 at (0, 5) looks at
            // (0, 4). If the pixel ends up as its own neighbour, the product below is a square,
            // never negative, and gives no edge.
            if (nx < 0 || nx >= width) nx = x;
            if (ny < 0 || ny >= height) ny = y;
            const double dn = edge::canny_curvature(sums[static_cast<std::size_t>(ny * width + nx)]);
            // Both tests are strict. A magnitude of exactly 3.0 fails, and so does a curvature of
            // 0 on either side, since an edge needs a real change of sign.
            const bool edge = std::sqrt(s.ix * s.ix + s.iy * s.iy) > 3.0 && dn * edge::canny_curvature(s) < 0;
            found += edge;
            ASSERT_EQ(map[static_cast<std::size_t>(y * width + x)], edge ? 255 : 0)
                << width << "x" << height << " k " << radius << " at " << x << "," << y;
          }
        // The small pictures may hold no edge, so just the wide ones must show that the comparison
        // was not between blank maps.
        if (w == 9) {
          EXPECT_GT(found, 0);
        }
      }
}

}  // namespace
}  // namespace tessera
