// Colour census: first-appearance indexes in writing order, counts, the
// colour table, mask mode, nodes that cannot be had, and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"
#include "tableart/census.hpp"

namespace tessera {
namespace {

using Map = std::vector<std::int32_t>;  // column-major, element x * h + y

using test::from_rows;

std::string text_of(std::uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "%02x%02x%02x", v >> 16 & 255, v >> 8 & 255, v & 255);
  return t;
}

// Colour map c, index map idx (all -5), counts n (zeros), mask m (all 1),
// colour table t (all 'x'); the fixture's screens are 1 x 1 and not read.
struct Fixture : test::Fixture {
  int w, h;
  Fixture(const Map& colours, int w_, int h_, std::size_t table_slots = 64) : test::Fixture(1, 1), w(w_), h(h_) {
    int_array("c", colours);
    int_array("idx", Map(colours.size(), -5));
    int_array("n", Map(colours.size() + 1, 0));
    int_array("m", Map(colours.size(), 1));
    text("t", 8 * table_slots + 1);
    auto t = rt.bytes("t");
    std::fill(t.begin(), t.end() - 1, 'x');
  }
  std::int32_t call(std::int32_t mode = 0) {
    return test::Fixture::call("Most_Color", {Arg::val(mode), Arg::val(w), Arg::val(h), Arg::var("c"), Arg::var("idx"),
                                              Arg::var("n"), Arg::var("m"), Arg::var("t")});
  }
  Map ints(const std::string& name, std::size_t count) {
    auto s = rt.ints(name);
    return Map(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(count));
  }
  std::string slot(std::size_t i) {
    auto t = rt.bytes("t");
    return std::string(reinterpret_cast<const char*>(t.data()) + 8 * i, 8);
  }
  test::Snapshot snap() { return snapshot(); }
};

TEST(MostColor, OneColourMap) {
  Fixture f(Map(12, 0x336699), 4, 3);
  EXPECT_EQ(f.call(), -1);
  EXPECT_EQ(f.ints("idx", 12), Map(12, 0));
  EXPECT_EQ(f.ints("n", 2), (Map{12, 0}));
  EXPECT_EQ(f.slot(0), std::string("336699\0x", 8)) << "byte 7 of the slot is left alone";
  EXPECT_EQ(f.slot(1), "xxxxxxxx");
}

TEST(MostColor, IndexesFollowFirstAppearanceInWritingOrder) {
  // Row by row from the top, each row from the left; the maps are stored
  // column by column, so (0, 1) comes after the whole first row. Colours
  // compare as their three low bytes.
  const std::int32_t a = 0xFF0000, b = 0x00FF00, b_high = 0x5500FF00, c = 0x000001;
  Fixture f(from_rows({{a, b, a}, {c, a, b_high}}), 3, 2);
  EXPECT_EQ(f.call(), -3);
  EXPECT_EQ(f.ints("idx", 6), from_rows({{0, 1, 0}, {2, 0, 1}}));
  EXPECT_EQ(f.ints("n", 4), (Map{3, 2, 1, 0}));
  EXPECT_EQ(f.slot(0), std::string("ff0000\0x", 8));
  EXPECT_EQ(f.slot(1), std::string("00ff00\0x", 8));
  EXPECT_EQ(f.slot(2), std::string("000001\0x", 8));
  EXPECT_EQ(f.slot(3), "xxxxxxxx");

  // Counts are added to, not overwritten.
  EXPECT_EQ(f.call(), -3);
  EXPECT_EQ(f.ints("n", 4), (Map{6, 4, 2, 0}));
}

TEST(MostColor, MaskMode) {
  const std::int32_t a = 0x102030, b = 0x405060;
  const Map colours = from_rows({{b, a, a}, {a, b, b}});
  const Map mask = from_rows({{0, 1, 0}, {1, 0, 7}});
  struct Case {
    std::int32_t mode;
    std::int32_t want;
    Map idx, counts;
  };
  const Case cases[] = {
      {1, -2, from_rows({{-5, 0, -5}, {0, -5, 1}}), {2, 1, 0}},
      {2, -2, from_rows({{-5, 0, -5}, {0, -5, 1}}), {2, 1, 0}},
      {0, -2, from_rows({{0, 1, 1}, {1, 0, 0}}), {3, 3, 0}},
      {-1, -2, from_rows({{0, 1, 1}, {1, 0, 0}}), {3, 3, 0}},
  };
  for (const Case& c : cases) {
    Fixture f(colours, 3, 2);
    f.rt.int_array("m", mask);
    EXPECT_EQ(f.call(c.mode), c.want) << c.mode;
    EXPECT_EQ(f.ints("idx", 6), c.idx) << "unmasked cells keep their index; mode " << c.mode;
    EXPECT_EQ(f.ints("n", 3), c.counts) << c.mode;
  }

  // Without mask mode the mask is not read, whatever its size.
  Fixture f(colours, 3, 2);
  f.rt.int_array("m", {0});
  EXPECT_EQ(f.call(0), -2);
  // A mask that hides every cell: nothing counted, nothing written.
  Fixture g(colours, 3, 2);
  g.rt.int_array("m", 6, 0);
  const test::Snapshot before = g.snap();
  EXPECT_EQ(g.call(1), 0);
  EXPECT_EQ(g.snap(), before);
}

TEST(MostColor, MatchesAFirstAppearanceTableOnCollidingColours) {
  // A palette with many colours of one bucket, so that chains grow.
  test::Prng rng(23);
  std::vector<std::int32_t> palette;
  while (palette.size() < 24) {
    const std::uint32_t v = rng.below(1u << 24);
    if (tableart::census_bucket(v) == 17) palette.push_back(static_cast<std::int32_t>(v));
  }
  for (int i = 0; i < 300; ++i) palette.push_back(static_cast<std::int32_t>(rng.below(1u << 24)));
  const int w = 40, h = 30;
  Map colours(w * h);
  for (auto& v : colours) v = palette[rng.below(static_cast<std::uint32_t>(palette.size()))];

  std::map<std::int32_t, std::int32_t> first;
  Map want_idx(colours.size()), want_counts(palette.size() + 1, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::int32_t v = colours[static_cast<std::size_t>(x * h + y)];
      const auto [it, added] = first.emplace(v, static_cast<std::int32_t>(first.size()));
      want_idx[static_cast<std::size_t>(x * h + y)] = it->second;
      ++want_counts[static_cast<std::size_t>(it->second)];
    }
  Fixture f(colours, w, h, palette.size());
  f.rt.int_array("n", palette.size() + 1, 0);
  EXPECT_EQ(f.call(), -static_cast<std::int32_t>(first.size()));
  EXPECT_EQ(f.ints("idx", colours.size()), want_idx);
  EXPECT_EQ(f.ints("n", palette.size() + 1), want_counts);
  for (const auto& [v, i] : first)
    ASSERT_EQ(f.slot(static_cast<std::size_t>(i)), text_of(static_cast<std::uint32_t>(v)) + std::string("\0x", 2));
}

TEST(MostColor, AColourWhoseNodeCannotBeHadGetsAFurtherIndex) {
  // The first node fails: the first red is not remembered, so the second red
  // gets a further index.
  {
    Fixture f(Map{0xFF0000, 0x0000FF, 0xFF0000}, 3, 1);
    const long live = live_work_blocks();
    FailNthAlloc fail(1);
    EXPECT_EQ(f.call(), -3);
    EXPECT_TRUE(fail.fired());
    EXPECT_EQ(f.ints("idx", 3), (Map{0, 1, 2}));
    EXPECT_EQ(f.ints("n", 3), (Map{1, 1, 1}));
    EXPECT_EQ(f.slot(0), std::string("ff0000\0x", 8));
    EXPECT_EQ(f.slot(1), std::string("0000ff\0x", 8));
    EXPECT_EQ(f.slot(2), std::string("ff0000\0x", 8));
    EXPECT_EQ(live_work_blocks(), live);
  }

  // Every allocation in turn fails on a map of many colours: the indexes
  // still follow first appearance, every index names one colour, and the
  // counts and the table agree with the index map.
  test::Prng rng(29);
  const int w = 50, h = 40;
  Map colours(w * h);
  for (auto& v : colours) v = static_cast<std::int32_t>(rng.below(900));
  test::allocation_failure_loop(
      [&](long n) {
        Fixture f(colours, w, h, colours.size());
        FailNthAlloc fail(n);
        const std::int32_t result = f.call();
        if (!fail.fired()) return false;
        // In a function of its own, so that a failed ASSERT ends only this check.
        [&] {
          const Map idx = f.ints("idx", colours.size());
          const Map counts = f.ints("n", colours.size());
          std::int32_t next = 0;
          std::map<std::int32_t, std::int32_t> colour_of;
          Map tally(colours.size(), 0);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const std::size_t k = static_cast<std::size_t>(x * h + y);
              if (idx[k] == next) ++next;
              ASSERT_LT(idx[k], next) << "a new index is the next one; n=" << n;
              const auto [it, added] = colour_of.emplace(idx[k], colours[k]);
              ASSERT_EQ(it->second, colours[k]) << "one colour per index; n=" << n;
              ++tally[static_cast<std::size_t>(idx[k])];
            }
          EXPECT_EQ(result, -next) << n;
          EXPECT_EQ(counts, tally) << n;
          for (const auto& [i, v] : colour_of)
            ASSERT_EQ(f.slot(static_cast<std::size_t>(i)).substr(0, 7), text_of(static_cast<std::uint32_t>(v)) + '\0');
          if (n == 1) {
            // The first node failed: the next cell of the first cell's colour got a further index.
            std::int32_t later = -1;
            for (int y = 0; y < h && later < 0; ++y)
              for (int x = y == 0 ? 1 : 0; x < w && later < 0; ++x)
                if (colours[static_cast<std::size_t>(x * h + y)] == colours[0])
                  later = idx[static_cast<std::size_t>(x * h + y)];
            EXPECT_GT(later, 0);
          }
        }();
        return true;
      },
      "Most_Color on 900 colours");
}

TEST(MostColor, RefusalsReturnZeroAndWriteNothing) {
  // Three colours: the outputs need 6 indexes, 3 counts and 8 * 2 + 7 bytes.
  const Map colours = from_rows({{1, 2, 3}, {1, 2, 3}});
  struct Case {
    const char* what;
    int w, h;
    std::int32_t mode;
    std::string var;
    std::size_t size;  // elements of an integer array, bytes of a text
  };
  const Case cases[] = {
      {"W 0", 0, 2, 0, "", 0},
      {"H negative", 3, -2, 0, "", 0},
      {"colour map short", 3, 2, 0, "c", 5},
      {"mask short in mask mode", 3, 2, 1, "m", 5},
      {"index map short", 3, 2, 0, "idx", 5},
      {"counts fewer than the colours", 3, 2, 0, "n", 2},
      {"table one byte short", 3, 2, 0, "t", 22},
  };
  for (const Case& c : cases) {
    Fixture f(colours, c.w, c.h);
    if (c.var == "t") {
      f.rt.text("t", c.size);
    } else if (!c.var.empty()) {
      auto s = f.rt.ints(c.var);
      f.rt.int_array(c.var, Map(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(c.size)));
    }
    const test::Snapshot before = f.snap();
    EXPECT_EQ(f.call(c.mode), 0) << c.what;
    EXPECT_EQ(f.snap(), before) << c.what;
  }

  // Exact sizes are enough.
  Fixture f(colours, 3, 2);
  f.rt.int_array("n", 3, 0);
  f.rt.text("t", 23);
  EXPECT_EQ(f.call(), -3);
  EXPECT_EQ(f.ints("n", 3), (Map{2, 2, 2}));

  // Fetch errors pass through untouched.
  Fixture g(colours, 3, 2);
  const test::Snapshot before = g.snap();
  EXPECT_EQ(g.rt.call("Most_Color", {Arg::val(0), Arg::val(3), Arg::val(2), Arg::var("c"), Arg::var("idx"),
                                     Arg::var("n"), Arg::var("m"), Arg::var("t").fail(-44)}),
            -44);
  EXPECT_EQ(g.snap(), before);
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// A census of many colours finds them through its lookup index; the result is
// the plain first-appearance numbering, also when the index cannot be had.
TEST(MostColor, ManyColoursMatchFirstAppearance) {
  const int w = 320, h = 300;  // 96 000 cells, about 90 000 colours
  test::Prng rng(41);
  Map colours(static_cast<std::size_t>(w) * h);
  for (auto& v : colours) v = static_cast<std::int32_t>(rng.below(1u << 24));
  Map want_idx(colours.size());
  Map want_counts(colours.size() + 1, 0);
  std::map<std::int32_t, std::int32_t> index_of;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t k = static_cast<std::size_t>(x) * h + y;
      const auto [it, added] = index_of.emplace(colours[k], static_cast<std::int32_t>(index_of.size()));
      want_idx[k] = it->second;
      ++want_counts[static_cast<std::size_t>(it->second)];
    }
  const auto n = static_cast<std::int32_t>(index_of.size());
  ASSERT_GT(n, 1 << 16) << "enough colours to take the lookup index";

  bool dropped_index_seen = false;
  for (long fail_at = 0; fail_at <= 16; ++fail_at) {
    Fixture f(colours, w, h, colours.size());
    std::unique_ptr<FailNthAlloc> fault = fail_at > 0 ? std::make_unique<FailNthAlloc>(fail_at) : nullptr;
    const std::int32_t result = f.call();
    const bool fired = fault && fault->fired();
    fault.reset();
    if (fired && result != -n) continue;  // a node block failed: covered by the loop above
    dropped_index_seen |= fired;
    ASSERT_EQ(result, -n) << "allocation " << fail_at;
    ASSERT_EQ(f.ints("idx", colours.size()), want_idx) << "allocation " << fail_at;
    ASSERT_EQ(f.ints("n", colours.size() + 1), want_counts) << "allocation " << fail_at;
    for (const auto& [colour, index] : index_of)
      ASSERT_EQ(f.slot(static_cast<std::size_t>(index)).substr(0, 7),
                text_of(static_cast<std::uint32_t>(colour)) + '\0');
  }
  EXPECT_TRUE(dropped_index_seen) << "one failed allocation was the lookup index, and nothing changed";
}

// What one census call leaves: its result, the outputs of the writing pass
// and the nodes in the order of their blocks.
struct CensusOutcome {
  std::int32_t n = 0;
  bool lost = false;
  std::size_t blocks = 0;
  Map idx, counts;
  std::string table;
  std::vector<std::tuple<std::uint32_t, std::int32_t, std::int64_t>> nodes;  // rgb, index, first_cell
  bool operator==(const CensusOutcome&) const = default;
};

using Scan = std::int32_t (*)(tableart::CensusInput, tableart::Census&);

// Both passes of a census with the given scan while allocation fail_at fails
// (0: none); fired tells whether it did.
CensusOutcome run_census(Scan scan, const Map& colours, const Map* mask, int w, int h, long fail_at, bool& fired) {
  CensusOutcome out;
  out.idx.assign(colours.size(), -5);
  out.counts.assign(colours.size() + 1, 0);
  std::vector<char> table(8 * colours.size() + 8, 'x');
  const tableart::CensusInput in{{colours.data(), w, h}, mask != nullptr ? mask->data() : nullptr};
  {
    std::unique_ptr<FailNthAlloc> fault = fail_at > 0 ? std::make_unique<FailNthAlloc>(fail_at) : nullptr;
    tableart::Census census;
    out.n = scan(in, census);
    if (out.n > 0) tableart::census_write(in, census, out.n, {out.idx.data(), w, h}, out.counts.data(), table.data());
    fired = fault && fault->fired();
    out.lost = census.lost;
    out.blocks = census.block_count;
    for (std::size_t b = 0; b < census.block_count; ++b) {
      const std::size_t used = b + 1 == census.block_count ? census.used : census.blocks[b].size();
      for (std::size_t k = 0; k < used; ++k) {
        const tableart::CensusNode& node = census.blocks[b][k];
        out.nodes.emplace_back(node.rgb, node.index, node.first_cell);
      }
    }
  }
  out.table.assign(table.begin(), table.end());
  return out;
}

// The census reads the map in memory order and must leave what the walk in
// writing order leaves, nodes included, with and without a mask, and when
// any one allocation fails (a block of nodes or the lookup index).
TEST(MostColor, MemoryOrderMatchesTheWalkInWritingOrder) {
  struct Case {
    const char* what;
    int w, h;
    std::uint32_t palette;  // colours drawn from 0..palette-1, in runs of up to run cells
    int run;
    bool masked;
  };
  const Case cases[] = {
      {"one colour", 7, 5, 1, 1, false},
      {"few colours in runs", 37, 23, 4, 6, false},
      {"few colours in runs, masked", 37, 23, 4, 6, true},
      {"a node block's worth and more", 61, 47, 900, 2, false},
      {"many colours, masked", 61, 47, 900, 1, true},
      {"more colours than the walks' recent colours hold", 151, 97, 7000, 3, false},
      {"more colours than the walks' recent colours hold, masked", 151, 97, 7000, 3, true},
      {"enough colours for the lookup index", 320, 300, 1u << 24, 1, false},
      {"a column of one cell", 1, 40, 9, 3, false},
      {"a row of one cell", 40, 1, 9, 3, false},
  };
  test::Prng rng(53);
  for (const Case& c : cases) {
    Map colours(static_cast<std::size_t>(c.w) * c.h);
    for (std::size_t k = 0; k < colours.size();) {
      const auto v = static_cast<std::int32_t>(rng.below(c.palette) | rng.below(256) << 24);  // top byte not compared
      for (int r = 1 + static_cast<int>(rng.below(static_cast<std::uint32_t>(c.run))); r > 0 && k < colours.size(); --r)
        colours[k++] = v;
    }
    Map mask(colours.size());
    for (auto& v : mask) v = rng.below(3) == 0 ? 0 : static_cast<std::int32_t>(rng.below(5)) - 2;
    const Map* m = c.masked ? &mask : nullptr;
    bool fired = false, fired_old = false;
    const CensusOutcome want = run_census(tableart::census_scan_in_writing_order, colours, m, c.w, c.h, 0, fired_old);
    ASSERT_EQ(run_census(tableart::census_scan, colours, m, c.w, c.h, 0, fired), want) << c.what;
    ASSERT_FALSE(want.lost) << c.what;
    // The indexes and counts are the plain first-appearance numbering.
    Map plain_idx(colours.size(), -5), plain_counts(colours.size() + 1, 0);
    std::map<std::int32_t, std::int32_t> index_of;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::size_t k = static_cast<std::size_t>(x) * c.h + y;
        if (m != nullptr && mask[k] == 0) continue;
        const auto [it, added] = index_of.emplace(colours[k] & 0xFFFFFF, static_cast<std::int32_t>(index_of.size()));
        plain_idx[k] = it->second;
        ++plain_counts[static_cast<std::size_t>(it->second)];
      }
    ASSERT_EQ(want.n, static_cast<std::int32_t>(index_of.size())) << c.what;
    ASSERT_EQ(want.idx, plain_idx) << c.what;
    ASSERT_EQ(want.counts, plain_counts) << c.what;
    // The cells' indexes and counts split over workers by columns; the split's
    // own memory failing leaves one worker.
    for (const int workers : {2, 7}) {
      const ScopedWorkers split(workers);
      EXPECT_TRUE(run_census(tableart::census_scan, colours, m, c.w, c.h, 0, fired) == want)
          << c.what << ", " << workers << " workers";
      for (long n = 1; n <= 12; ++n) {
        const CensusOutcome now = run_census(tableart::census_scan, colours, m, c.w, c.h, n, fired);
        if (!now.lost) {  // else a block of nodes failed: the loop below covers it
          EXPECT_TRUE(now == want) << c.what << ", " << workers << " workers, allocation " << n;
        }
      }
    }
    test::allocation_failure_loop(
        [&](long n) {
          const CensusOutcome old =
              run_census(tableart::census_scan_in_writing_order, colours, m, c.w, c.h, n, fired_old);
          const CensusOutcome now = run_census(tableart::census_scan, colours, m, c.w, c.h, n, fired);
          EXPECT_EQ(fired, fired_old) << c.what << ", allocation " << n;
          EXPECT_TRUE(now == old) << c.what << ", allocation " << n;
          return fired;
        },
        c.what);
  }
}

// A colour that ends one column and starts the next is first met, in writing
// order, at the top of the later column.
TEST(MostColor, AColourAcrossAColumnBoundaryIsNumberedByItsFirstCellInWritingOrder) {
  Fixture f(from_rows({{0x0000FF, 0xFF0000}, {0xFF0000, 0x00FF00}}), 2, 2);  // rows: blue red / red green
  EXPECT_EQ(f.call(), -3);
  EXPECT_EQ(f.ints("idx", 4), (Map{0, 1, 1, 2}));  // column-major: blue, red, red, green
}

}  // namespace
}  // namespace tessera
