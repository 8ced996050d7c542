// Span maps: the merge plans of Span_Check and Not_Span_Check, their run
// limit, full row and column, kept indexes and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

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
  Map a_col, a_row, b_row, b_col, h_run, v_run;
};
SpanMaps reference_span_check(const Map& c, int w, int h) {
  SpanMaps m;
  for (Map* p : {&m.a_col, &m.a_row, &m.b_row, &m.b_col, &m.h_run, &m.v_run}) p->assign(c.size(), -7);
  auto at = [h](Map& v, int x, int y) -> std::int32_t& { return v[static_cast<std::size_t>(x * h + y)]; };
  auto col = [&](int x, int y) { return c[static_cast<std::size_t>(x * h + y)]; };
  for (int y = h - 1; y >= 0; --y) {
    at(m.a_col, w - 1, y) = at(m.h_run, w - 1, y) = 1;
    at(m.a_row, w - 1, y) = at(m.b_col, w - 1, y) = 1;
    int counter = 1;
    for (int x = w - 2; x >= 0; --x) {
      if (col(x, y) == col(x + 1, y) && counter < 1000) {
        ++counter;
        at(m.a_col, x, y) = at(m.h_run, x, y) = counter;
        at(m.a_col, x + 1, y) = at(m.h_run, x + 1, y) = 0;
      } else {
        at(m.a_col, x, y) = at(m.h_run, x, y) = 1;
        counter = 1;
      }
      at(m.a_row, x, y) = at(m.b_col, x, y) = 1;
    }
  }
  for (int y = h - 2; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x)
      if (col(x, y) == col(x, y + 1) && at(m.a_col, x, y) == at(m.a_col, x, y + 1)) {
        at(m.a_row, x, y) = at(m.a_col, x, y) > 0 ? at(m.a_row, x, y + 1) + 1 : 0;
        at(m.a_col, x, y + 1) = at(m.a_row, x, y + 1) = 0;
      }
  for (int x = w - 1; x >= 0; --x) {
    at(m.b_row, x, h - 1) = at(m.v_run, x, h - 1) = 1;
    int counter = 1;
    for (int y = h - 2; y >= 0; --y) {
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
  for (int x = w - 2; x >= 0; --x)
    for (int y = h - 1; y >= 0; --y)
      if (col(x, y) == col(x + 1, y) && at(m.b_row, x, y) == at(m.b_row, x + 1, y)) {
        at(m.b_col, x, y) = at(m.b_row, x, y) > 0 ? at(m.b_col, x + 1, y) + 1 : 0;
        at(m.b_row, x + 1, y) = at(m.b_col, x + 1, y) = 0;
      }
  return m;
}

struct FullLineMaps {
  std::int32_t full_row, full_col;
  Map col_only, row_only, c_col, c_row, d_row, d_col;
};
FullLineMaps reference_not_span_check(const Map& c, const Map& h_run, const Map& v_run, int w, int h,
                                      std::int32_t kept_row, std::int32_t kept_col) {
  FullLineMaps m{kept_row, kept_col, {}, {}, {}, {}, {}, {}};
  for (Map* p : {&m.col_only, &m.row_only, &m.c_col, &m.c_row, &m.d_row, &m.d_col}) p->assign(c.size(), -7);
  auto at = [h](Map& v, int x, int y) -> std::int32_t& { return v[static_cast<std::size_t>(x * h + y)]; };
  auto get = [h](const Map& v, int x, int y) { return v[static_cast<std::size_t>(x * h + y)]; };
  int best = 0;
  for (int y = 0; y < h; ++y) {
    int count = 0;
    for (int x = 0; x < w; ++x) {
      count += get(h_run, x, y) > 0;
      at(m.col_only, x, y) = get(h_run, x, y);
      at(m.c_row, x, y) = 1;
    }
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
    at(m.col_only, x, m.full_row) = 1;
  }
  const int fr = m.full_row, fc = m.full_col;
  for (int y = h - 1; y >= 0; --y) {
    at(m.row_only, fc, y) = 1;
    at(m.c_col, w - 1, y) = 1;
    if (y == fr) {
      for (int x = 0; x < w; ++x) at(m.c_col, x, y) = 1;
      continue;
    }
    int counter = 1;
    for (int x = w - 2; x >= 0; --x) {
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
    if (y == fr || y + 1 == fr) continue;
    for (int x = w - 1; x >= 0; --x) {
      if (x == fc) continue;
      if (get(c, x, y) == get(c, x, y + 1) && at(m.c_col, x, y) == at(m.c_col, x, y + 1)) {
        at(m.c_row, x, y) = at(m.c_col, x, y) > 0 ? at(m.c_row, x, y + 1) + 1 : 0;
        at(m.c_col, x, y + 1) = at(m.c_row, x, y + 1) = 0;
      }
    }
  }
  for (int x = w - 1; x >= 0; --x) {
    at(m.d_row, x, h - 1) = 1;
    if (x == fc) {
      for (int y = 0; y < h; ++y) at(m.d_row, x, y) = 1;
      continue;
    }
    int counter = 1;
    for (int y = h - 2; y >= 0; --y) {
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
    if (x == fc || x + 1 == fc) continue;
    for (int y = h - 1; y >= 0; --y) {
      if (y == fr) continue;
      if (get(c, x, y) == get(c, x + 1, y) && at(m.d_row, x, y) == at(m.d_row, x + 1, y)) {
        at(m.d_col, x, y) = at(m.d_row, x, y) > 0 ? at(m.d_col, x + 1, y) + 1 : 0;
        at(m.d_row, x + 1, y) = at(m.d_col, x + 1, y) = 0;
      }
    }
  }
  return m;
}

const std::vector<std::string> kSpanOut = {"acol", "arow", "brow", "bcol", "hrun", "vrun"};
const std::vector<std::string> kFullOut = {"colonly", "rowonly", "ccol", "crow", "drow", "dcol"};

// A colour map and every output map, filled with -7 so that untouched cells
// show; the fixture's screens are 1 x 1 and not read.
struct Fixture : test::Fixture {
  int w, h;
  Fixture(const Map& colours, int w_, int h_) : test::Fixture(1, 1), w(w_), h(h_) {
    int_array("c", colours);
    for (const auto& n : kSpanOut) int_array(n, Map(colours.size(), -7));
    for (const auto& n : kFullOut) int_array(n, Map(colours.size(), -7));
    int_array("fr", {0});
    int_array("fc", {0});
  }
  Map get(const std::string& name) {
    auto s = rt.ints(name);
    return Map(s.begin(), s.end());
  }
  std::int32_t span_check() {
    std::vector<Arg> args = {Arg::val(w), Arg::val(h), Arg::var("c")};
    for (const auto& n : kSpanOut) args.push_back(Arg::var(n));
    return call("Span_Check", args);
  }
  std::int32_t not_span_check(const std::string& h_run = "hrun", const std::string& v_run = "vrun") {
    std::vector<Arg> args = {Arg::val(w),   Arg::val(h),     Arg::var("fr"), Arg::var("fc"),
                             Arg::var("c"), Arg::var(h_run), Arg::var(v_run)};
    for (const auto& n : kFullOut) args.push_back(Arg::var(n));
    return call("Not_Span_Check", args);
  }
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
    const std::int32_t piece = x == 0 ? 500 : x == 500 || x == 1500 ? 1000 : 0;
    ASSERT_EQ(at(h_run, x, 0), piece) << x;
    ASSERT_EQ(at(h_run, x, 1), piece) << x;
    ASSERT_EQ(at(a_col, x, 0), piece) << x;
    ASSERT_EQ(at(a_row, x, 0), piece != 0 ? 2 : 0) << x;
    ASSERT_EQ(at(a_col, x, 1), 0) << x;
    ASSERT_EQ(at(a_row, x, 1), 0) << x;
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
  test::Prng rng(11);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng.below(12));
    const int h = 1 + static_cast<int>(rng.below(12));
    const std::uint32_t colours = 1 + rng.below(3);
    Map c(static_cast<std::size_t>(w * h));
    for (auto& v : c) v = static_cast<std::int32_t>(rng.below(colours));
    Fixture f(c, w, h);
    ASSERT_EQ(f.span_check(), kDone);
    f.expect_span_maps(reference_span_check(c, w, h), "w=" + std::to_string(w) + " h=" + std::to_string(h));
    if (HasFailure()) return;
  }
  // Long rows of few colours, so that the limit falls inside runs.
  for (int round = 0; round < 4; ++round) {
    const int w = 2100, h = 3;
    Map c(static_cast<std::size_t>(w * h), 4);
    for (int k = 0; k < 5; ++k) c[rng.below(static_cast<std::uint32_t>(c.size()))] = 5;
    Fixture f(c, w, h);
    ASSERT_EQ(f.span_check(), kDone);
    f.expect_span_maps(reference_span_check(c, w, h), "long rows");
  }
}

TEST(NotSpanCheck, OneColourThreeByTwo) {
  Fixture f(Map(6, 5), 3, 2);
  ASSERT_EQ(f.span_check(), kDone);
  f.rt.int_array("fr", {-9});
  f.rt.int_array("fc", {-9});
  ASSERT_EQ(f.not_span_check(), kDone);
  EXPECT_EQ(f.rt.ints("fr")[0], 0);
  EXPECT_EQ(f.rt.ints("fc")[0], 0);
  // Only the full row is forced to single cells in the colspan-only map, only
  // the full column in the rowspan-only map.
  EXPECT_EQ(f.get("colonly"), from_rows({{1, 1, 1}, {3, 0, 0}}));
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
    const FullLineMaps want = reference_not_span_check(c, f.get("hrun"), f.get("vrun"), w, h, 0, 0);
    ASSERT_EQ(f.not_span_check(), kDone);
    f.expect_full_maps(want, "w=" + std::to_string(w) + " h=" + std::to_string(h));
    if (HasFailure()) return;
  }
  // Long rows: the run limit in plan C.
  const int w = 2300, h = 2;
  Map c(static_cast<std::size_t>(w * h), 3);
  c[1] = 4;  // (0, 1) differs: the full row is row 1, the full column 0
  Fixture f(c, w, h);
  ASSERT_EQ(f.span_check(), kDone);
  const FullLineMaps want = reference_not_span_check(c, f.get("hrun"), f.get("vrun"), w, h, 0, 0);
  ASSERT_EQ(f.not_span_check(), kDone);
  f.expect_full_maps(want, "long rows");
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
    const test::Snapshot before =
        test::snapshot(f.rt, {}, {"fr", "fc", "colonly", "rowonly", "ccol", "crow", "drow", "dcol"});
    ASSERT_EQ(f.not_span_check("zero", "zero"), k.want) << k.row << "," << k.col;
    if (k.want != kDone) {
      EXPECT_EQ(test::snapshot(f.rt, {}, {"fr", "fc", "colonly", "rowonly", "ccol", "crow", "drow", "dcol"}), before);
      continue;
    }
    f.expect_full_maps(reference_not_span_check(c, zero, zero, 3, 3, k.row, k.col),
                       "kept " + std::to_string(k.row) + "," + std::to_string(k.col));
  }

  // Only one direction kept: rows chosen from the map, the column kept.
  Fixture g(c, 3, 3);
  ASSERT_EQ(g.span_check(), kDone);
  g.rt.int_array("zero", 9, 0);
  g.rt.int_array("fr", {-4});
  g.rt.int_array("fc", {2});
  ASSERT_EQ(g.not_span_check("hrun", "zero"), kDone);
  EXPECT_EQ(g.rt.ints("fr")[0], 0);
  EXPECT_EQ(g.rt.ints("fc")[0], 2);
  g.rt.int_array("fc", {3});
  EXPECT_EQ(g.not_span_check("hrun", "zero"), kSizeMismatch);
}

TEST(SpanMaps, RefusalsWriteNothing) {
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
    ASSERT_EQ(f.span_check(), kDone);
    f.w = k.w;
    f.h = k.h;
    if (k.short_map == "fr" || k.short_map == "fc") {
      f.rt.text(k.short_map, 3);  // room for less than one integer
    } else if (!k.short_map.empty()) {
      Map m = f.get(k.short_map);
      m.pop_back();
      f.rt.int_array(k.short_map, m);
    }
    std::vector<std::string> all = {"c", "fr", "fc"};
    all.insert(all.end(), kSpanOut.begin(), kSpanOut.end());
    all.insert(all.end(), kFullOut.begin(), kFullOut.end());
    const test::Snapshot before = test::snapshot(f.rt, {}, all);
    const bool span_reads =
        k.short_map != "fr" && k.short_map != "fc" && k.short_map != "ccol" && k.short_map != "dcol";
    if (span_reads) {
      EXPECT_EQ(f.span_check(), kSizeMismatch) << k.what;
    }
    const bool not_span_reads = k.short_map != "acol";
    if (not_span_reads) {
      EXPECT_EQ(f.not_span_check(), kSizeMismatch) << k.what;
    }
    EXPECT_EQ(test::snapshot(f.rt, {}, all), before) << k.what;
  }

  // Maps whose capacity the runtime cannot tell are trusted.
  Fixture f(Map(6, 5), 3, 2);
  f.rt.set_capacity_known("acol", false);
  EXPECT_EQ(f.span_check(), kDone);
}

TEST(SpanMaps, DefaultSizeAndFetchErrors) {
  Fixture f(Map(640 * 480, 1), 640, 480);
  std::vector<Arg> args = {Arg::omit(), Arg::omit(), Arg::var("c")};
  for (const auto& n : kSpanOut) args.push_back(Arg::var(n));
  ASSERT_EQ(f.rt.call("Span_Check", args), kDone);
  EXPECT_EQ(f.get("hrun")[0], 640) << "W defaults to 640";
  EXPECT_EQ(f.get("vrun")[0], 480) << "H defaults to 480";

  const test::Snapshot before = test::snapshot(f.rt, {}, kSpanOut);
  args[8] = Arg::var("vrun").fail(-31);
  EXPECT_EQ(f.rt.call("Span_Check", args), -31);
  std::vector<Arg> full = {Arg::omit(),   Arg::omit(),      Arg::var("fr").fail(-32), Arg::var("fc"),
                           Arg::var("c"), Arg::var("hrun"), Arg::var("vrun")};
  for (const auto& n : kFullOut) full.push_back(Arg::var(n));
  EXPECT_EQ(f.rt.call("Not_Span_Check", full), -32);
  EXPECT_EQ(test::snapshot(f.rt, {}, kSpanOut), before);
}

}  // namespace
}  // namespace tessera
