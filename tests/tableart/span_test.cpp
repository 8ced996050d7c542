// Span maps: the merge plans of Span_Check and Not_Span_Check, their run
// limit, full row and column, kept indexes and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <hwy/targets.h>
#include <tessera/runtime.hpp>

#include "host/parallel.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"
#include "tableart/span.hpp"

namespace tessera {
namespace {

using Map = std::vector<std::int32_t>;  // column-major, element x * h + y

// A map from its rows, top row first, as it reads on the page.
using test::from_rows;

// The plans written the straightforward way: row by row with a running
// counter, exactly in the order the passes are defined.
struct SpanMaps {
  // Plan A pairs a_col with a_row and plan B pairs b_row with b_col, while h_run and v_run hold
  // the unmerged runs each plan grows from. A positive span marks the cell that stands for a block
  // and 0 marks a covered one. A cell covered sideways in plan A can still hold 1 in a_row, so
  // a_col has to be read first.
  Map a_col, a_row, b_row, b_col, h_run, v_run;
};
// Works in four passes: horizontal runs, their downward merge into plan A, vertical runs, their
// sideways merge into plan B. Both w and h must be at least 1 and c must hold w * h cells, since
// the last column and the last row are written without a check.
SpanMaps reference_span_check(const Map& c, int w, int h) {
  SpanMaps m;
  // Spans are 0 or more, so a -7 left in a result is a cell no pass wrote. The fixture fills its
  // output maps with the same value.
  for (Map* p : {&m.a_col, &m.a_row, &m.b_row, &m.b_col, &m.h_run, &m.v_run}) p->assign(c.size(), -7);
  auto at = [h](Map& v, int x, int y) -> std::int32_t& { return v[static_cast<std::size_t>(x * h + y)]; };
  auto col = [&](int x, int y) { return c[static_cast<std::size_t>(x * h + y)]; };
  for (int y = h - 1; y >= 0; --y) {
    // The last column has no right neighbour, so it opens a run of length 1 in each row.
    at(m.a_col, w - 1, y) = at(m.h_run, w - 1, y) = 1;
    at(m.a_row, w - 1, y) = at(m.b_col, w - 1, y) = 1;
    int counter = 1;
    for (int x = w - 2; x >= 0; --x) {
      // The limit is tested before counting, so a piece can reach 1000 but not 1001. Since the
      // walk goes leftwards, the short remainder of a long run ends up at its left end.
      if (col(x, y) == col(x + 1, y) && counter < 1000) {
        ++counter;
        at(m.a_col, x, y) = at(m.h_run, x, y) = counter;
        // The head of the run moves one cell left: the new cell takes the whole length and the old
        // head becomes covered. For 5 5 5 the row reads _ _ 1, then _ 2 0, then 3 0 0.
        at(m.a_col, x + 1, y) = at(m.h_run, x + 1, y) = 0;
      } else {
        at(m.a_col, x, y) = at(m.h_run, x, y) = 1;
        counter = 1;
      }
      at(m.a_row, x, y) = at(m.b_col, x, y) = 1;
    }
  }
  // Rows go bottom up so that the row below already holds its merged height. Three equal rows with
  // a run of 2 give heights 1, then 2, then 3 at the top. The horizontal pass must be complete
  // first, because it still changes the cell to the right at each step.
  for (int y = h - 2; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x)
      if (col(x, y) == col(x, y + 1) && at(m.a_col, x, y) == at(m.a_col, x, y + 1)) {
        // Equal lengths may also be two zeros, which are covered cells stacked on each other;
        // those get height 0 rather than a count. The height below is read here before the next
        // line clears it.
        at(m.a_row, x, y) = at(m.a_col, x, y) > 0 ? at(m.a_row, x, y + 1) + 1 : 0;
        at(m.a_col, x, y + 1) = at(m.a_row, x, y + 1) = 0;
      }
  for (int x = w - 1; x >= 0; --x) {
    at(m.b_row, x, h - 1) = at(m.v_run, x, h - 1) = 1;
    int counter = 1;
    for (int y = h - 2; y >= 0; --y) {
      // There is no length limit in this direction, unlike the horizontal pass.
      if (col(x, y + 1) == col(x, y)) {
        ++counter;
        at(m.b_row, x, y) = at(m.v_run, x, y) = counter;
        at(m.b_row, x, y + 1) = at(m.v_run, x, y + 1) = 0;
      } else {
        at(m.b_row, x, y) = at(m.v_run, x, y) = 1;
        counter = 1;
      }
    }
  }
  // Plan B mirrors plan A: columns go right to left, so the column on the right already holds its
  // merged width when it is added to.
  for (int x = w - 2; x >= 0; --x)
    for (int y = h - 1; y >= 0; --y)
      if (col(x, y) == col(x + 1, y) && at(m.b_row, x, y) == at(m.b_row, x + 1, y)) {
        // Two neighbouring vertical runs join only if they have the same height and start at the
        // same row. The width on the right must be read before it is cleared.
        at(m.b_col, x, y) = at(m.b_row, x, y) > 0 ? at(m.b_col, x + 1, y) + 1 : 0;
        at(m.b_row, x + 1, y) = at(m.b_col, x + 1, y) = 0;
      }
  return m;
}

// full_row and full_col enter as the indexes the caller's variables hold and leave as the ones
// used. The col_only and row_only maps copy the run maps apart from one line forced to 1; the C
// and D pairs are rebuilt from the colours.
struct FullLineMaps {
  std::int32_t full_row, full_col;
  Map col_only, row_only, c_col, c_row, d_row, d_col;
};
// Chooses the full row and column first, because each later pass needs both: they are forced to
// single cells and no merge may cross them. The run maps serve only for that choice and for the
// two copied maps.
FullLineMaps reference_not_span_check(const Map& c, const Map& h_run, const Map& v_run, int w, int h,
                                      std::int32_t kept_row, std::int32_t kept_col) {
  // The kept indexes are the starting values, so they survive when no line has a positive cell.
  FullLineMaps m{kept_row, kept_col, {}, {}, {}, {}, {}, {}};
  for (Map* p : {&m.col_only, &m.row_only, &m.c_col, &m.c_row, &m.d_row, &m.d_col}) p->assign(c.size(), -7);
  auto at = [h](Map& v, int x, int y) -> std::int32_t& { return v[static_cast<std::size_t>(x * h + y)]; };
  auto get = [h](const Map& v, int x, int y) { return v[static_cast<std::size_t>(x * h + y)]; };
  int best = 0;
  for (int y = 0; y < h; ++y) {
    int count = 0;
    for (int x = 0; x < w; ++x) {
      // A positive cell is the head of a run, so the count is the number of runs in the row. For 3
      // 0 0 1 it is 2.
      count += get(h_run, x, y) > 0;
      at(m.col_only, x, y) = get(h_run, x, y);
      at(m.c_row, x, y) = 1;
    }
    // The strict comparison gives a tie to the smallest index, and with best starting at 0 an
    // all-zero map leaves the kept row in place.
    if (count > best) best = count, m.full_row = y;
  }
  best = 0;
  for (int x = 0; x < w; ++x) {
    int count = 0;
    for (int y = 0; y < h; ++y) {
      count += get(v_run, x, y) > 0;
      at(m.row_only, x, y) = get(v_run, x, y);
      at(m.d_col, x, y) = 1;
    }
    if (count > best) best = count, m.full_col = x;
    // This can only be done once the row loop above has finished, since full_row may change up to
    // its last step.
    at(m.col_only, x, m.full_row) = 1;
  }
  const int fr = m.full_row, fc = m.full_col;
  for (int y = h - 1; y >= 0; --y) {
    // Forces the full column to single cells in the copied vertical map, whatever the colours are.
    at(m.row_only, fc, y) = 1;
    at(m.c_col, w - 1, y) = 1;
    // The full row gets no runs, so the colour comparison below is skipped for it.
    if (y == fr) {
      for (int x = 0; x < w; ++x) at(m.c_col, x, y) = 1;
      continue;
    }
    int counter = 1;
    for (int x = w - 2; x >= 0; --x) {
      // Testing both x and x + 1 breaks a run on each side of the full column. The counter
      // restarts there, so the pieces differ from h_run: with the full column at 0, a row 5 5 5
      // becomes 1 2 0 instead of 3 0 0.
      if (get(c, x, y) == get(c, x + 1, y) && x != fc && x + 1 != fc && counter < 1000) {
        ++counter;
        at(m.c_col, x, y) = counter;
        at(m.c_col, x + 1, y) = 0;
      } else {
        at(m.c_col, x, y) = 1;
        counter = 1;
      }
    }
  }
  for (int y = h - 2; y >= 0; --y) {
    // Skipping the row above the full row as well keeps blocks from growing down into it.
    if (y == fr || y + 1 == fr) continue;
    for (int x = w - 1; x >= 0; --x) {
      // The full column holds 1 throughout, so without this skip equal colours in it would merge
      // downwards.
      if (x == fc) continue;
      if (get(c, x, y) == get(c, x, y + 1) && at(m.c_col, x, y) == at(m.c_col, x, y + 1)) {
        at(m.c_row, x, y) = at(m.c_col, x, y) > 0 ? at(m.c_row, x, y + 1) + 1 : 0;
        at(m.c_col, x, y + 1) = at(m.c_row, x, y + 1) = 0;
      }
    }
  }
  for (int x = w - 1; x >= 0; --x) {
    // Set for each column, because the loop below starts at h - 2 and would leave the bottom cell
    // untouched, which matters most when h is 1.
    at(m.d_row, x, h - 1) = 1;
    if (x == fc) {
      for (int y = 0; y < h; ++y) at(m.d_row, x, y) = 1;
      continue;
    }
    int counter = 1;
    for (int y = h - 2; y >= 0; --y) {
      // The vertical run is cut above and below the full row, which leaves the full row itself at
      // 1.
      if (get(c, x, y + 1) == get(c, x, y) && y != fr && y + 1 != fr) {
        ++counter;
        at(m.d_row, x, y) = counter;
        at(m.d_row, x, y + 1) = 0;
      } else {
        at(m.d_row, x, y) = 1;
        counter = 1;
      }
    }
  }
  for (int x = w - 2; x >= 0; --x) {
    // Skips both the full column and the column to its left, so that no block takes in the full
    // column from either side.
    if (x == fc || x + 1 == fc) continue;
    for (int y = h - 1; y >= 0; --y) {
      // The full row holds height 1 in each column, so equal colours would otherwise join sideways
      // along it.
      if (y == fr) continue;
      if (get(c, x, y) == get(c, x + 1, y) && at(m.d_row, x, y) == at(m.d_row, x + 1, y)) {
        at(m.d_col, x, y) = at(m.d_row, x, y) > 0 ? at(m.d_col, x + 1, y) + 1 : 0;
        at(m.d_row, x + 1, y) = at(m.d_col, x + 1, y) = 0;
      }
    }
  }
  return m;
}

// The order is the order of the output arguments of Span_Check, as span_check() appends the names
// one by one. Reordering the list would send results to the wrong maps.
const std::vector<std::string> kSpanOut = {"acol", "arow", "brow", "bcol", "hrun", "vrun"};
// Likewise the order of the output arguments of Not_Span_Check, which follow the seven input
// arguments.
const std::vector<std::string> kFullOut = {"colonly", "rowonly", "ccol", "crow", "drow", "dcol"};

// A colour map and every output map, filled with -7 so that untouched cells
// show; the fixture's screens are 1 x 1 and not read.
struct Fixture : test::Fixture {
  int w, h;
  // The colour map must hold w_ * h_ cells; each output map is given the same number of elements.
  // The two index variables hold one integer each and start at 0.
  Fixture(const Map& colours, int w_, int h_) : test::Fixture(1, 1), w(w_), h(h_) {
    int_array("c", colours);
    for (const auto& n : kSpanOut) int_array(n, Map(colours.size(), -7));
    for (const auto& n : kFullOut) int_array(n, Map(colours.size(), -7));
    int_array("fr", {0});
    int_array("fc", {0});
  }
  // Returns a copy, so a test can keep or change the values without touching the runtime's
  // variable.
  Map get(const std::string& name) {
    auto s = rt.ints(name);
    return Map(s.begin(), s.end());
  }
  // Reads w and h at the time of the call, so a test can change these fields afterwards to pass
  // sizes that don't fit the maps.
  std::int32_t span_check() {
    std::vector<Arg> args = {Arg::val(w), Arg::val(h), Arg::var("c")};
    for (const auto& n : kSpanOut) args.push_back(Arg::var(n));
    return call("Span_Check", args);
  }
  // By default it reads the run maps that span_check() fills, so that call has to come first.
  // Passing other names lets a test supply its own run maps.
  std::int32_t not_span_check(const std::string& h_run = "hrun", const std::string& v_run = "vrun") {
    std::vector<Arg> args = {Arg::val(w),   Arg::val(h),     Arg::var("fr"), Arg::var("fc"),
                             Arg::var("c"), Arg::var(h_run), Arg::var(v_run)};
    for (const auto& n : kFullOut) args.push_back(Arg::var(n));
    return call("Not_Span_Check", args);
  }
  // These checks are not fatal, so all six maps are reported for one case. Loops over random maps
  // test HasFailure() afterwards to stop at the first bad one.
  void expect_span_maps(const SpanMaps& want, const std::string& what) {
    EXPECT_EQ(get("acol"), want.a_col) << what;
    EXPECT_EQ(get("arow"), want.a_row) << what;
    EXPECT_EQ(get("brow"), want.b_row) << what;
    EXPECT_EQ(get("bcol"), want.b_col) << what;
    EXPECT_EQ(get("hrun"), want.h_run) << what;
    EXPECT_EQ(get("vrun"), want.v_run) << what;
  }
  void expect_full_maps(const FullLineMaps& want, const std::string& what) {
    EXPECT_EQ(rt.ints("fr")[0], want.full_row) << what;
    EXPECT_EQ(rt.ints("fc")[0], want.full_col) << what;
    EXPECT_EQ(get("colonly"), want.col_only) << what;
    EXPECT_EQ(get("rowonly"), want.row_only) << what;
    EXPECT_EQ(get("ccol"), want.c_col) << what;
    EXPECT_EQ(get("crow"), want.c_row) << what;
    EXPECT_EQ(get("drow"), want.d_row) << what;
    EXPECT_EQ(get("dcol"), want.d_col) << what;
  }
};

// Both plans describe the same 3 x 2 block at the top left, reached in a different order. The run
// maps keep what the plans merged away: a run of 3 in each row and a run of 2 in each column.
TEST(SpanCheck, OneColourThreeByTwo) {
  Fixture f(from_rows({{5, 5, 5}, {5, 5, 5}}), 3, 2);
  ASSERT_EQ(f.span_check(), kDone);
  EXPECT_EQ(f.get("acol"), from_rows({{3, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(f.get("arow"), from_rows({{2, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(f.get("brow"), from_rows({{2, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(f.get("bcol"), from_rows({{3, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(f.get("hrun"), from_rows({{3, 0, 0}, {3, 0, 0}}));
  EXPECT_EQ(f.get("vrun"), from_rows({{2, 2, 2}, {0, 0, 0}}));
}

TEST(SpanCheck, SmallPlansByHand) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::int32_t>> colours, a_col, a_row, b_row, b_col;
  };
  const Case cases[] = {
      // Runs of one colour starting at the same x with different lengths stay
      // apart in plan A; their covered cells stacked vertically get rowspan 0.
      {"runs of different lengths",
       {{1, 1, 1, 2}, {1, 1, 2, 2}},
       {{3, 0, 0, 1}, {2, 0, 2, 0}},
       {{1, 0, 1, 1}, {1, 0, 1, 1}},
       {{2, 0, 1, 2}, {0, 0, 1, 0}},
       {{2, 0, 1, 1}, {0, 0, 1, 1}}},
      {"every cell differs",
       {{1, 2, 3}, {4, 5, 6}},
       {{1, 1, 1}, {1, 1, 1}},
       {{1, 1, 1}, {1, 1, 1}},
       {{1, 1, 1}, {1, 1, 1}},
       {{1, 1, 1}, {1, 1, 1}}},
      {"equal runs collapse into the top one",
       {{7, 7, 8}, {7, 7, 8}, {7, 7, 9}},
       {{2, 0, 1}, {0, 0, 0}, {0, 0, 1}},
       {{3, 0, 2}, {0, 0, 0}, {0, 0, 1}},
       {{3, 0, 2}, {0, 0, 0}, {0, 0, 1}},
       {{2, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
      {"whole values compare: high bits count", {{0x01000005, 5}}, {{1, 1}}, {{1, 1}}, {{1, 1}}, {{1, 1}}},
  };
  // The size is taken from the rows of the case, so the expected maps of a case must have the same
  // shape as its colours.
  for (const Case& c : cases) {
    const int h = static_cast<int>(c.colours.size());
    const int w = static_cast<int>(c.colours[0].size());
    Fixture f(from_rows(c.colours), w, h);
    ASSERT_EQ(f.span_check(), kDone) << c.what;
    EXPECT_EQ(f.get("acol"), from_rows(c.a_col)) << c.what;
    EXPECT_EQ(f.get("arow"), from_rows(c.a_row)) << c.what;
    EXPECT_EQ(f.get("brow"), from_rows(c.b_row)) << c.what;
    EXPECT_EQ(f.get("bcol"), from_rows(c.b_col)) << c.what;
  }
}

TEST(SpanCheck, HorizontalRunsStopAtAThousandCountedFromTheRight) {
  // 2500 equal cells on two rows: pieces of 500, 1000 and 1000 in the run map
  // and plan A, merged downwards; plan B's sideways merge has no limit.
  Fixture f(Map(5000, 0x123456), 2500, 2);
  ASSERT_EQ(f.span_check(), kDone);
  const Map h_run = f.get("hrun"), a_col = f.get("acol"), a_row = f.get("arow");
  const Map b_row = f.get("brow"), b_col = f.get("bcol");
  auto at = [](const Map& m, int x, int y) { return m[static_cast<std::size_t>(x * 2 + y)]; };
  for (int x = 0; x < 2500; ++x) {
    // Counted from the right, x = 2499 down to 1500 is one piece, 1499 down to 500 the next, and
    // 499 down to 0 the remaining 500. The heads are therefore at 1500, 500 and 0.
    const std::int32_t piece = x == 0 ? 500 : x == 500 || x == 1500 ? 1000 : 0;
    ASSERT_EQ(at(h_run, x, 0), piece) << x;
    ASSERT_EQ(at(h_run, x, 1), piece) << x;
    ASSERT_EQ(at(a_col, x, 0), piece) << x;
    // Covered cells of the two rows are zeros of one colour, so they merge as well and get height
    // 0 instead of staying at 1.
    ASSERT_EQ(at(a_row, x, 0), piece != 0 ? 2 : 0) << x;
    ASSERT_EQ(at(a_col, x, 1), 0) << x;
    ASSERT_EQ(at(a_row, x, 1), 0) << x;
    // Plan B starts from vertical runs of 2, all alike, so they join into one block of 2500
    // columns headed at x = 0.
    ASSERT_EQ(at(b_row, x, 0), x == 0 ? 2 : 0) << x;
    ASSERT_EQ(at(b_col, x, 0), x == 0 ? 2500 : 0) << x;
  }

  // Vertical runs have no limit.
  Fixture g(Map(2500, 9), 1, 2500);
  ASSERT_EQ(g.span_check(), kDone);
  EXPECT_EQ(g.get("vrun")[0], 2500);
  EXPECT_EQ(g.get("brow")[0], 2500);
  EXPECT_EQ(g.get("arow")[0], 2500) << "plan A's downward merge has no limit either";
}

TEST(SpanCheck, MatchesTheRowByRowFormOnRandomMaps) {
  // The fixed seed repeats the same maps on each run, so a failure can be reproduced.
  test::Prng rng(11);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng.below(12));
    const int h = 1 + static_cast<int>(rng.below(12));
    // Between one and three colours keeps equal neighbours frequent; many colours would leave few
    // cells to merge.
    const std::uint32_t colours = 1 + rng.below(3);
    Map c(static_cast<std::size_t>(w * h));
    for (auto& v : c) v = static_cast<std::int32_t>(rng.below(colours));
    Fixture f(c, w, h);
    ASSERT_EQ(f.span_check(), kDone);
    f.expect_span_maps(reference_span_check(c, w, h), "w=" + std::to_string(w) + " h=" + std::to_string(h));
    // Stops at the first map that differs, so the log is not flooded by the remaining rounds.
    if (HasFailure()) return;
  }
  // Long rows of few colours, so that the limit falls inside runs.
  for (int round = 0; round < 4; ++round) {
    const int w = 2100, h = 3;
    Map c(static_cast<std::size_t>(w * h), 4);
    // At most five of the 6300 cells change colour, so stretches of well over 1000 equal cells
    // remain.
    for (int k = 0; k < 5; ++k) c[rng.below(static_cast<std::uint32_t>(c.size()))] = 5;
    Fixture f(c, w, h);
    ASSERT_EQ(f.span_check(), kDone);
    f.expect_span_maps(reference_span_check(c, w, h), "long rows");
  }
}

TEST(NotSpanCheck, OneColourThreeByTwo) {
  Fixture f(Map(6, 5), 3, 2);
  ASSERT_EQ(f.span_check(), kDone);
  // Values outside the map show that the held indexes are replaced when the run maps offer a
  // choice. Each row has one run and each column one, so both ties go to 0.
  f.rt.int_array("fr", {-9});
  f.rt.int_array("fc", {-9});
  ASSERT_EQ(f.not_span_check(), kDone);
  EXPECT_EQ(f.rt.ints("fr")[0], 0);
  EXPECT_EQ(f.rt.ints("fc")[0], 0);
  // Only the full row is forced to single cells in the colspan-only map, only
  // the full column in the rowspan-only map.
  EXPECT_EQ(f.get("colonly"), from_rows({{1, 1, 1}, {3, 0, 0}}));
  // Column 0 is forced to 1, while columns 1 and 2 keep their runs of 2 even in the full row.
  EXPECT_EQ(f.get("rowonly"), from_rows({{1, 2, 2}, {1, 0, 0}}));
  EXPECT_EQ(f.get("ccol"), from_rows({{1, 1, 1}, {1, 2, 0}}));
  EXPECT_EQ(f.get("crow"), from_rows({{1, 1, 1}, {1, 1, 1}}));
  EXPECT_EQ(f.get("drow"), from_rows({{1, 1, 1}, {1, 1, 0}}));
  EXPECT_EQ(f.get("dcol"), from_rows({{1, 1, 1}, {1, 2, 0}}));
}

TEST(NotSpanCheck, FullRowAndColumnTieToTheSmallestIndex) {
  // Rows 1 and 2 hold three runs each, row 0 one; columns 1 and 3 hold three
  // cells each.
  Fixture f(from_rows({{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}}), 4, 3);
  ASSERT_EQ(f.span_check(), kDone);
  ASSERT_EQ(f.not_span_check(), kDone);
  EXPECT_EQ(f.rt.ints("fr")[0], 1);
  EXPECT_EQ(f.rt.ints("fc")[0], 1);
  // Every cell of the full row and the full column is a single cell in plans C and D.
  for (const char* plan : {"ccol", "crow", "drow", "dcol"}) {
    const Map m = f.get(plan);
    // With a height of 3, element x * 3 + 1 is row 1 of column x; the next line walks the three
    // cells of column 1.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(m[static_cast<std::size_t>(x * 3 + 1)], 1) << plan << " x=" << x;
    for (int y = 0; y < 3; ++y) EXPECT_EQ(m[static_cast<std::size_t>(1 * 3 + y)], 1) << plan << " y=" << y;
  }
}

TEST(NotSpanCheck, MatchesTheStraightforwardFormOnRandomMaps) {
  test::Prng rng(5);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng.below(10));
    const int h = 1 + static_cast<int>(rng.below(10));
    const std::uint32_t colours = 1 + rng.below(3);
    Map c(static_cast<std::size_t>(w * h));
    for (auto& v : c) v = static_cast<std::int32_t>(rng.below(colours));
    Fixture f(c, w, h);
    ASSERT_EQ(f.span_check(), kDone);
    // The reference takes the run maps the library produced, so a fault in Span_Check is left to
    // its own tests. The zeros match the fr and fc values the fixture sets.
    const FullLineMaps want = reference_not_span_check(c, f.get("hrun"), f.get("vrun"), w, h, 0, 0);
    ASSERT_EQ(f.not_span_check(), kDone);
    f.expect_full_maps(want, "w=" + std::to_string(w) + " h=" + std::to_string(h));
    if (HasFailure()) return;
  }
  // Long rows: the run limit in plan C.
  const int w = 2300, h = 2;
  Map c(static_cast<std::size_t>(w * h), 3);
  // Row 0 splits into 300, 1000 and 1000, three heads. Row 1 has the single cell plus 299, 1000
  // and 1000, four heads. Column 0 has two vertical runs, the others one.
  c[1] = 4;  // (0, 1) differs: the full row is row 1, the full column 0
  Fixture f(c, w, h);
  ASSERT_EQ(f.span_check(), kDone);
  const FullLineMaps want = reference_not_span_check(c, f.get("hrun"), f.get("vrun"), w, h, 0, 0);
  ASSERT_EQ(f.not_span_check(), kDone);
  f.expect_full_maps(want, "long rows");
  // Elements 0 and 2 are (0, 0) and (1, 0), as each column holds two cells. The first lies in the
  // full column, so the run of 2299 cells begins at the second.
  EXPECT_EQ(f.get("ccol")[0], 1);
  EXPECT_EQ(f.get("ccol")[2], 299) << "from x = 1, pieces of 1000 counted from the right leave 299";
}

TEST(NotSpanCheck, KeptIndexesWhenNoLineHoldsARun) {
  // All-zero run maps: no row and no column has a positive cell, so the
  // indexes the variables hold are used and kept.
  const Map c = from_rows({{1, 1, 2}, {1, 1, 2}, {3, 3, 3}});
  struct Case {
    std::int32_t row, col, want;
  };
  const Case cases[] = {
      {1, 2, kDone},         {0, 0, kDone},          {2, 1, kDone},  //
      {3, 0, kSizeMismatch}, {-1, 0, kSizeMismatch},                 // row outside 0..H-1
      {0, 3, kSizeMismatch}, {0, -5, kSizeMismatch},                 // column outside 0..W-1
  };
  for (const Case& k : cases) {
    Fixture f(c, 3, 3);
    f.rt.int_array("zero", 9, 0);
    f.rt.int_array("fr", {k.row});
    f.rt.int_array("fc", {k.col});
    const Map zero(9, 0);
    // Taken after the indexes are set and before the call, so it holds exactly the state a refused
    // call has to leave behind, including fr and fc themselves.
    const test::Snapshot before =
        test::snapshot(f.rt, {}, {"fr", "fc", "colonly", "rowonly", "ccol", "crow", "drow", "dcol"});
    ASSERT_EQ(f.not_span_check("zero", "zero"), k.want) << k.row << "," << k.col;
    if (k.want != kDone) {
      EXPECT_EQ(test::snapshot(f.rt, {}, {"fr", "fc", "colonly", "rowonly", "ccol", "crow", "drow", "dcol"}), before);
      continue;
    }
    // With all-zero run maps the reference also falls back on the indexes it is given, so it gets
    // the same row and column as the variables.
    f.expect_full_maps(reference_not_span_check(c, zero, zero, 3, 3, k.row, k.col),
                       "kept " + std::to_string(k.row) + "," + std::to_string(k.col));
  }

  // Only one direction kept: rows chosen from the map, the column kept.
  Fixture g(c, 3, 3);
  ASSERT_EQ(g.span_check(), kDone);
  g.rt.int_array("zero", 9, 0);
  // An index outside the map does no harm here: hrun has two heads in rows 0 and 1 and one in row
  // 2, so row 0 replaces the -4. Only the column, whose map is all zero, relies on the held value.
  g.rt.int_array("fr", {-4});
  g.rt.int_array("fc", {2});
  ASSERT_EQ(g.not_span_check("hrun", "zero"), kDone);
  EXPECT_EQ(g.rt.ints("fr")[0], 0);
  EXPECT_EQ(g.rt.ints("fc")[0], 2);
  // Width 3 allows columns 0 to 2, so 3 is refused although the row could still be chosen.
  g.rt.int_array("fc", {3});
  EXPECT_EQ(g.not_span_check("hrun", "zero"), kSizeMismatch);
}

TEST(SpanMaps, RefusalsWriteNothing) {
  // Each case spoils one thing. An empty short_map means that the size itself is wrong.
  struct Case {
    const char* what;
    int w, h;
    std::string short_map;  // a map one element short, or empty
  };
  const Case cases[] = {
      {"W 0", 0, 2, ""},
      {"H 0", 3, 0, ""},
      {"W negative", -3, 2, ""},
      {"colour map short", 3, 2, "c"},
      {"a_colspan short", 3, 2, "acol"},
      {"v_runs short", 3, 2, "vrun"},
      {"c_colspan short", 3, 2, "ccol"},
      {"d_colspan short", 3, 2, "dcol"},
      {"full row too small", 3, 2, "fr"},
      {"full column too small", 3, 2, "fc"},
  };
  for (const Case& k : cases) {
    Fixture f(Map(6, 5), 3, 2);
    // Runs while everything still fits, so the maps hold real spans and Not_Span_Check has proper
    // run maps to read. The size or the map is spoiled only after this.
    ASSERT_EQ(f.span_check(), kDone);
    f.w = k.w;
    f.h = k.h;
    if (k.short_map == "fr" || k.short_map == "fc") {
      f.rt.text(k.short_map, 3);  // room for less than one integer
    } else if (!k.short_map.empty()) {
      Map m = f.get(k.short_map);
      // Five elements instead of six: the map is short by the smallest possible amount, which pins
      // the exact bound.
      m.pop_back();
      f.rt.int_array(k.short_map, m);
    }
    std::vector<std::string> all = {"c", "fr", "fc"};
    all.insert(all.end(), kSpanOut.begin(), kSpanOut.end());
    all.insert(all.end(), kFullOut.begin(), kFullOut.end());
    const test::Snapshot before = test::snapshot(f.rt, {}, all);
    // Span_Check takes neither the index variables nor the plan C and D maps, so shortening those
    // cannot make it refuse. Calling it then would succeed and overwrite its outputs, which would
    // upset the snapshot.
    const bool span_reads =
        k.short_map != "fr" && k.short_map != "fc" && k.short_map != "ccol" && k.short_map != "dcol";
    if (span_reads) {
      EXPECT_EQ(f.span_check(), kSizeMismatch) << k.what;
    }
    // The plan A colspan map is not an argument of Not_Span_Check, so that case applies to
    // Span_Check alone.
    const bool not_span_reads = k.short_map != "acol";
    if (not_span_reads) {
      EXPECT_EQ(f.not_span_check(), kSizeMismatch) << k.what;
    }
    EXPECT_EQ(test::snapshot(f.rt, {}, all), before) << k.what;
  }

  // Maps whose capacity the runtime cannot tell are trusted.
  Fixture f(Map(6, 5), 3, 2);
  // The map still has its full six elements; only the knowledge of its capacity is withdrawn.
  f.rt.set_capacity_known("acol", false);
  EXPECT_EQ(f.span_check(), kDone);
}

TEST(SpanMaps, DefaultSizeAndFetchErrors) {
  // One colour over the default size makes the first cell of each run map show the size used. The
  // width 640 is below the run limit of 1000, so the run is not cut.
  Fixture f(Map(640 * 480, 1), 640, 480);
  std::vector<Arg> args = {Arg::omit(), Arg::omit(), Arg::var("c")};
  for (const auto& n : kSpanOut) args.push_back(Arg::var(n));
  ASSERT_EQ(f.rt.call("Span_Check", args), kDone);
  EXPECT_EQ(f.get("hrun")[0], 640) << "W defaults to 640";
  EXPECT_EQ(f.get("vrun")[0], 480) << "H defaults to 480";

  const test::Snapshot before = test::snapshot(f.rt, {}, kSpanOut);
  // Index 8 is the last argument, after the two sizes, the colour map and five other outputs.
  // Failing there shows that nothing is written before all arguments are fetched, and that the
  // fetch error becomes the result.
  args[8] = Arg::var("vrun").fail(-31);
  EXPECT_EQ(f.rt.call("Span_Check", args), -31);
  std::vector<Arg> full = {Arg::omit(),   Arg::omit(),      Arg::var("fr").fail(-32), Arg::var("fc"),
                           Arg::var("c"), Arg::var("hrun"), Arg::var("vrun")};
  for (const auto& n : kFullOut) full.push_back(Arg::var(n));
  EXPECT_EQ(f.rt.call("Not_Span_Check", full), -32);
  EXPECT_EQ(test::snapshot(f.rt, {}, kSpanOut), before);
}

// The kernels one at a time, written as plain loops with a branch per cell,
// each pass in the order it is defined: the forms the vector passes and the
// worker splits must reproduce.
namespace plain {

using tableart::CellMap;
using tableart::ConstCellMap;
using tableart::kHorizontalRunLimit;

void fill_column(std::int32_t* column, int h, std::int32_t value) { std::fill(column, column + h, value); }

// Expects colspan to hold finished horizontal runs and rowspan to hold 1 in this column. It
// touches column x only. A skip_row of -1 matches no row, since y runs from h - 2 down to 0.
void merge_column_down(ConstCellMap colour, CellMap colspan, CellMap rowspan, int x, int skip_row) {
  const std::int32_t* c = colour.column(x);
  std::int32_t* cs = colspan.column(x);
  std::int32_t* rs = rowspan.column(x);
  for (int y = colour.h - 2; y >= 0; --y) {
    if (y == skip_row || y + 1 == skip_row) continue;
    if (c[y] == c[y + 1] && cs[y] == cs[y + 1]) {
      // The height below must be read before it is cleared two lines on. Equal zero colspans are
      // covered cells, which take height 0.
      rs[y] = cs[y] > 0 ? rs[y + 1] + 1 : 0;
      cs[y + 1] = 0;
      rs[y + 1] = 0;
    }
  }
}

// Merges column x + 1 into column x, so x may be at most w - 2 and the right column must already
// be merged. Only cells of one row meet, so the order of y makes no difference.
void merge_columns_left(ConstCellMap colour, CellMap rowspan, CellMap colspan, int x, int skip_row) {
  const std::int32_t* c = colour.column(x);
  const std::int32_t* c1 = colour.column(x + 1);
  std::int32_t* rs = rowspan.column(x);
  std::int32_t* rs1 = rowspan.column(x + 1);
  std::int32_t* cs = colspan.column(x);
  std::int32_t* cs1 = colspan.column(x + 1);
  for (int y = colour.h - 1; y >= 0; --y) {
    if (y == skip_row) continue;
    if (c[y] == c1[y] && rs[y] == rs1[y]) {
      cs[y] = rs[y] > 0 ? cs1[y] + 1 : 0;
      rs1[y] = 0;
      cs1[y] = 0;
    }
  }
}

// Needs no counter per row: the cell on the right holds the length of the run so far, because it
// is still the head when column x is reached. That allows whole columns to be handled at once,
// right to left.
void horizontal_runs(ConstCellMap colour, CellMap runs) {
  const int w = colour.w, h = colour.h;
  fill_column(runs.column(w - 1), h, 1);
  for (int x = w - 2; x >= 0; --x) {
    const std::int32_t* c = colour.column(x);
    const std::int32_t* c1 = colour.column(x + 1);
    std::int32_t* run = runs.column(x);
    std::int32_t* run1 = runs.column(x + 1);
    for (int y = 0; y < h; ++y) {
      const std::int32_t counter = run1[y];
      // When the right cell has reached the limit, it stays as the head of a full piece and this
      // cell opens a new one with 1.
      if (c[y] == c1[y] && counter < kHorizontalRunLimit) {
        run[y] = counter + 1;
        run1[y] = 0;
      } else {
        run[y] = 1;
      }
    }
  }
}

// Vertical runs of column x, none including the full row (-1: none).
void vertical_runs(ConstCellMap colour, CellMap runs, int x, int full_row) {
  const int h = colour.h;
  const std::int32_t* c = colour.column(x);
  std::int32_t* run = runs.column(x);
  run[h - 1] = 1;
  std::int32_t counter = 1;
  for (int y = h - 2; y >= 0; --y) {
    // With full_row -1 neither index test can match, and the column is coded as one uninterrupted
    // sequence.
    if (c[y + 1] == c[y] && y != full_row && y + 1 != full_row) {
      ++counter;
      run[y] = counter;
      run[y + 1] = 0;
    } else {
      run[y] = 1;
      counter = 1;
    }
  }
}

// Leaves the horizontal runs untouched by working on a copy, with each height starting at 1. The
// order of the columns is free, because each merge stays within its own column.
void plan_a(ConstCellMap colour, ConstCellMap horizontal, CellMap colspan, CellMap rowspan) {
  std::copy(horizontal.data, horizontal.data + colour.w * colour.h, colspan.data);
  std::fill(rowspan.data, rowspan.data + colour.w * colour.h, 1);
  for (int x = colour.w - 1; x >= 0; --x) merge_column_down(colour, colspan, rowspan, x, -1);
}

void plan_b(ConstCellMap colour, ConstCellMap vertical, CellMap rowspan, CellMap colspan) {
  std::copy(vertical.data, vertical.data + colour.w * colour.h, rowspan.data);
  std::fill(colspan.data, colspan.data + colour.w * colour.h, 1);
  // Right to left is required here: each step adds to the width column x + 1 has already gathered.
  for (int x = colour.w - 2; x >= 0; --x) merge_columns_left(colour, rowspan, colspan, x, -1);
}

// Cannot start from the finished run map, because a run has to restart beside the full column and
// the 1000-cell pieces are then counted from a new place.
void plan_c(ConstCellMap colour, int full_row, int full_column, CellMap colspan, CellMap rowspan) {
  const int w = colour.w, h = colour.h;
  std::fill(rowspan.data, rowspan.data + w * h, 1);
  fill_column(colspan.column(w - 1), h, 1);
  for (int x = w - 2; x >= 0; --x) {
    const std::int32_t* c = colour.column(x);
    const std::int32_t* c1 = colour.column(x + 1);
    std::int32_t* cs = colspan.column(x);
    std::int32_t* cs1 = colspan.column(x + 1);
    // Fixed for the whole column, as it depends on x alone. If true, each cell of this column
    // opens a new run.
    const bool beside_full_column = x == full_column || x + 1 == full_column;
    for (int y = 0; y < h; ++y) {
      if (y == full_row) {
        cs[y] = 1;
        continue;
      }
      // Taken from the right neighbour, as in horizontal_runs, before that cell is cleared.
      const std::int32_t counter = cs1[y];
      if (c[y] == c1[y] && !beside_full_column && counter < kHorizontalRunLimit) {
        cs[y] = counter + 1;
        cs1[y] = 0;
      } else {
        cs[y] = 1;
      }
    }
  }
  // Starts only after all colspans are final, since handling column x still rewrites column x + 1.
  // The full column is left out so that its single cells don't merge downwards.
  for (int x = w - 1; x >= 0; --x)
    if (x != full_column) merge_column_down(colour, colspan, rowspan, x, full_row);
}

void plan_d(ConstCellMap colour, int full_row, int full_column, CellMap rowspan, CellMap colspan) {
  const int w = colour.w, h = colour.h;
  std::fill(colspan.data, colspan.data + w * h, 1);
  // Each column depends only on its own colours, so any order would do; the sideways merge below
  // needs them all finished.
  for (int x = w - 1; x >= 0; --x) {
    if (x == full_column)
      fill_column(rowspan.column(x), h, 1);
    else
      vertical_runs(colour, rowspan, x, full_row);
  }
  for (int x = w - 2; x >= 0; --x)
    if (x != full_column && x + 1 != full_column) merge_columns_left(colour, rowspan, colspan, x, full_row);
}

}  // namespace plain

// Colour maps whose cells copy the cell above or on the left often, so that
// long runs, stacked runs of one length and merges occur; `colours` 0 draws
// any 32-bit value (hardly a run), 1 gives one colour.
Map structured_map(test::Prng& rng, int w, int h, std::uint32_t colours) {
  // Cells are filled in storage order, so the cells above and to the left are already set when
  // they are copied.
  Map c(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const std::size_t k = static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y);
      // Of the eight values, 0 to 2 copy the cell above, 3 to 5 the one on the left, and 6 and 7
      // draw a colour. In the top row 0 to 2 fall through to copying from the left; the very first
      // cell is drawn in any case.
      const std::uint32_t pick = rng.below(8);
      if (colours == 0)
        c[k] = static_cast<std::int32_t>(rng.engine());
      else if (pick < 3 && y > 0)
        c[k] = c[k - 1];
      else if (pick < 6 && x > 0)
        c[k] = c[k - static_cast<std::size_t>(h)];
      else
        c[k] = static_cast<std::int32_t>(rng.below(colours));
    }
  return c;
}

// Every kernel against its plain loop on one colour map, with the full row
// and column at both corners and in the middle; outputs start at -7 so that
// a cell left unwritten shows.
void expect_kernels_match(const Map& colour, int w, int h, const std::string& what) {
  using tableart::CellMap;
  using tableart::ConstCellMap;
  // These views hold only a pointer and the size, so the vectors behind them must outlive them and
  // must not be resized.
  const ConstCellMap c{colour.data(), w, h};
  const std::size_t n = colour.size();
  // The run maps come from the plain loops and feed plans A and B in both forms, so a plan is
  // tested on known input, apart from the run kernels.
  Map h_run(n), v_run(n);
  plain::horizontal_runs(c, {h_run.data(), w, h});
  for (int x = 0; x < w; ++x) plain::vertical_runs(c, {v_run.data(), w, h}, x, -1);
  const ConstCellMap hr{h_run.data(), w, h}, vr{v_run.data(), w, h};

  Map fast(n, -7), fast2(n, -7), slow(n, -7), slow2(n, -7);
  // Needed between kernels: without it, a cell the next kernel fails to write could hold a
  // matching value from the last one.
  auto reset = [&] {
    for (Map* m : {&fast, &fast2, &slow, &slow2}) std::fill(m->begin(), m->end(), -7);
  };
  const auto map = [&](Map& m) { return CellMap{m.data(), w, h}; };
  tableart::make_horizontal_runs(c, map(fast));
  ASSERT_EQ(fast, h_run) << "horizontal runs, " << what;
  reset();
  tableart::make_vertical_runs(c, map(fast));
  ASSERT_EQ(fast, v_run) << "vertical runs, " << what;
  reset();
  tableart::make_plan_a(c, hr, map(fast), map(fast2));
  plain::plan_a(c, hr, map(slow), map(slow2));
  ASSERT_EQ(fast, slow) << "plan A colspan, " << what;
  ASSERT_EQ(fast2, slow2) << "plan A rowspan, " << what;
  reset();
  tableart::make_plan_b(c, vr, map(fast), map(fast2));
  plain::plan_b(c, vr, map(slow), map(slow2));
  ASSERT_EQ(fast, slow) << "plan B rowspan, " << what;
  ASSERT_EQ(fast2, slow2) << "plan B colspan, " << what;
  // Pairs of row and column. On a 1 x 1 map all four are the same, and on small maps some
  // coincide, which only repeats a check.
  const int lines[][2] = {{0, 0}, {h - 1, w - 1}, {h / 2, w / 2}, {0, w - 1}};
  for (const auto& line : lines) {
    const int row = line[0], column = line[1];
    const std::string at = what + " full row " + std::to_string(row) + " column " + std::to_string(column);
    reset();
    tableart::make_plan_c(c, row, column, map(fast), map(fast2));
    plain::plan_c(c, row, column, map(slow), map(slow2));
    ASSERT_EQ(fast, slow) << "plan C colspan, " << at;
    ASSERT_EQ(fast2, slow2) << "plan C rowspan, " << at;
    reset();
    tableart::make_plan_d(c, row, column, map(fast), map(fast2));
    plain::plan_d(c, row, column, map(slow), map(slow2));
    ASSERT_EQ(fast, slow) << "plan D rowspan, " << at;
    ASSERT_EQ(fast2, slow2) << "plan D colspan, " << at;
  }
}

struct MapSize {
  int w, h;
};

// Maps of one colour with a few others planted: rows past the run limit
// (2100 and 1003 cells) and columns taller than the chunk the column chains
// code at once.
void expect_long_runs_match(test::Prng& rng, const std::string& on) {
  for (const MapSize s : {MapSize{2100, 3}, MapSize{1003, 9}, MapSize{3, 9000}}) {
    Map c(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h), 4);
    // The planted cells may fall on the same place, so there are between one and six of them.
    for (int k = 0; k < 6; ++k) c[rng.below(static_cast<std::uint32_t>(c.size()))] = 5;
    expect_kernels_match(c, s.w, s.h, std::to_string(s.w) + "x" + std::to_string(s.h) + " long runs" + on);
    // A fatal check leaves only the function it is in, so callers have to ask for the failure and
    // stop themselves.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Every size from 1 x 1 to 9 x 9 leaves every tail after the vectors, the
// larger ones hold whole vectors; on every instruction set the passes are
// built for.
TEST(SpanKernels, MatchThePlainLoopsOnEveryTarget) {
  std::vector<MapSize> sizes;
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 9; ++h) sizes.push_back({w, h});
  for (const MapSize big : {MapSize{17, 40}, MapSize{40, 17}, MapSize{2, 100}, MapSize{100, 2}}) sizes.push_back(big);
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits Highway's dispatch to this one target, so the kernels called below run in that
    // version.
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    // Created anew for each target, so each instruction set gets the same sequence of maps.
    test::Prng rng(23);
    for (const MapSize s : sizes)
      for (const std::uint32_t colours : {1u, 3u, 0u}) {
        expect_kernels_match(structured_map(rng, s.w, s.h, colours), s.w, s.h,
                             std::to_string(s.w) + "x" + std::to_string(s.h) + " colours " + std::to_string(colours));
        // Leaves by break rather than return, so that the reset after the target loop is still
        // reached.
        if (HasFatalFailure()) break;
      }
    if (!HasFatalFailure()) expect_long_runs_match(rng, "");
    if (HasFatalFailure()) break;
  }
  // Zero lifts the restriction; without it, later tests in this process would stay on the last
  // target tried.
  hwy::SetSupportedTargetsForTest(0);
}

// Split over 2 and 7 workers (ranges of a single row or column included) the
// maps are the same as on one.
TEST(SpanKernels, MatchThePlainLoopsOnSeveralWorkers) {
  test::Prng rng(29);
  for (const int workers : {2, 7}) {
    // Declared inside the loop, so it lasts for one worker count and ends before the next begins.
    const ScopedWorkers split(workers);
    const std::string on = " on " + std::to_string(workers) + " workers";
    for (const int w : {1, 2, 3, 7, 9, 40})
      for (const int h : {1, 2, 3, 7, 9, 40}) {
        expect_kernels_match(structured_map(rng, w, h, 3), w, h, std::to_string(w) + "x" + std::to_string(h) + on);
        if (HasFatalFailure()) return;
      }
    expect_long_runs_match(rng, on);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// The full row and column choices against plain counts, on maps wider and
// taller than a vector and than the choice's block of rows, with ties.
TEST(SpanKernels, FullLineChoicesMatchPlainCounts) {
  test::Prng rng(11);
  const std::pair<int, int> sizes[] = {{1, 1}, {17, 3}, {5, 300}, {40, 513}, {3, 1000}, {33, 257}};
  for (const auto& [w, h] : sizes)
    for (const int spread : {1, 2, 4}) {
      Map m(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      // Draws from -1 to spread - 1. With spread 1 there are only -1 and 0, so no line counts;
      // with 2 and 4 some cells are positive, and values above 1 must still count as one cell.
      for (auto& v : m) v = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(spread) + 1)) - 1;
      const tableart::ConstCellMap map{m.data(), w, h};
      // Both stay empty until a line has a positive cell, which is the case where Not_Span_Check
      // falls back on the held index.
      std::optional<int> row, column;
      std::int64_t best_row = 0, best_column = 0;
      for (int y = 0; y < h; ++y) {
        std::int64_t n = 0;
        for (int x = 0; x < w; ++x) n += map.at(x, y) > 0;
        // Only a larger count replaces the choice, so the first of several equal rows is kept.
        if (n > best_row) best_row = n, row = y;
      }
      for (int x = 0; x < w; ++x) {
        std::int64_t n = 0;
        for (int y = 0; y < h; ++y) n += map.at(x, y) > 0;
        if (n > best_column) best_column = n, column = x;
      }
      const std::string what = std::to_string(w) + " x " + std::to_string(h) + " spread " + std::to_string(spread);
      // Compares optionals, so an empty choice matches only an empty one and is not mistaken for
      // index 0.
      EXPECT_EQ(tableart::choose_full_row(map), row) << what;
      EXPECT_EQ(tableart::choose_full_column(map), column) << what;
    }
}

}  // namespace
}  // namespace tessera
