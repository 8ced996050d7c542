// Sort utilities: sort_val's quicksort and its order of equal values, the
// sort buffer's life, sort_get's positions, Class_Count_DA's ranking, tally
// and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/sort.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// What any correct result of sorting values holds, whatever order the sort
// gives equal values: the pairs (value, source position) in value order
// (std::stable_sort of the source pairs by value), which the result must equal
// as a multiset and match value by value.
std::vector<SortPair> by_value_with_positions(const std::vector<std::int32_t>& values, bool descending) {
  std::vector<SortPair> pairs(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) pairs[i] = {values[i], static_cast<std::int32_t>(i)};
  std::ranges::stable_sort(
      pairs, [&](const SortPair& a, const SortPair& b) { return descending ? a.value > b.value : a.value < b.value; });
  return pairs;
}

// The pairs ordered by value, then position: equal multisets give equal lists.
std::vector<std::pair<std::int32_t, std::int32_t>> as_multiset(std::span<const SortPair> pairs) {
  std::vector<std::pair<std::int32_t, std::int32_t>> m;
  for (const SortPair& p : pairs) m.emplace_back(p.value, p.position);
  std::ranges::sort(m);
  return m;
}

// Every test starts and ends without a sort buffer.
class Sort : public ::testing::Test {
 protected:
  Runtime rt;
  void SetUp() override { rt.call("sort_bye", {}); }
  void TearDown() override { rt.call("sort_bye", {}); }

  std::int32_t sort(const std::vector<std::int32_t>& values, int order) {
    rt.int_array("a", values);
    return rt.call("sort_val", {Arg::var("a"), Arg::val(order)});
  }
  std::vector<std::int32_t> sorted() {
    auto s = rt.ints("a");
    return {s.begin(), s.end()};
  }
  // sort_get's result for position p (the result variable starts at -99).
  std::int32_t position(std::int32_t p, std::int32_t* status = nullptr) {
    rt.int_array("r", {-99});
    const std::int32_t st = rt.call("sort_get", {Arg::var("r"), Arg::val(p)});
    if (status != nullptr) *status = st;
    return rt.ints("r")[0];
  }
  std::vector<std::int32_t> positions(std::size_t n) {
    std::vector<std::int32_t> out;
    for (std::size_t p = 0; p < n; ++p) out.push_back(position(static_cast<std::int32_t>(p)));
    return out;
  }
};

TEST_F(Sort, ValuesAndSourcePositions) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> values;
    int order;
    std::vector<std::int32_t> sorted, positions;
  };
  const Case cases[] = {
      {"ascending (3, 1, 2)", {3, 1, 2}, 0, {1, 2, 3}, {1, 2, 0}},
      {"descending (5, 9, 7)", {5, 9, 7}, 1, {9, 7, 5}, {1, 2, 0}},
      {"any non-zero order descends", {5, 9, 7}, -4, {9, 7, 5}, {1, 2, 0}},
      {"one element", {42}, 0, {42}, {0}},
      // Equal values: the partitions swap equal ends, so the order of their
      // source positions is the quicksort's own.
      {"equal values ascending", {2, 1, 2, 1, 2}, 0, {1, 1, 2, 2, 2}, {3, 1, 4, 0, 2}},
      {"equal values descending", {2, 1, 2, 1, 2}, 1, {2, 2, 2, 1, 1}, {2, 4, 0, 3, 1}},
      {"all equal", {6, 6, 6, 6}, 0, {6, 6, 6, 6}, {2, 3, 0, 1}},
      // The pivot sum of two large values needs more than 32 bits.
      {"extreme values",
       {INT_MAX, INT_MIN, INT_MAX, 0, INT_MIN, INT_MAX - 1},
       0,
       {INT_MIN, INT_MIN, 0, INT_MAX - 1, INT_MAX, INT_MAX},
       {1, 4, 3, 5, 0, 2}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(sort(c.values, c.order), kDone) << c.what;
    EXPECT_EQ(sorted(), c.sorted) << c.what;
    EXPECT_EQ(positions(c.values.size()), c.positions) << c.what;
  }
}

// Random arrays, short and long, of few values (many equal ones) or of the
// whole 32-bit range: the values end in order, every value keeps its source
// position, and no pair is lost or made up. The order of equal values is the
// quicksort's own; the cases above pin it.
TEST_F(Sort, RandomArraysSortWithTheirSourcePositions) {
  test::Prng rng(17);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = 1 + rng.below(round < 300 ? 40 : 3000);
    const std::uint32_t distinct = 1 + rng.below(6);
    const bool wide = rng.below(4) == 0;
    std::vector<std::int32_t> values(n);
    for (auto& v : values)
      v = wide ? static_cast<std::int32_t>(rng.below(0xFFFFFFFFu)) : static_cast<std::int32_t>(rng.below(distinct)) - 2;
    const int order = static_cast<int>(rng.below(2));
    const std::vector<SortPair> want = by_value_with_positions(values, order != 0);

    ASSERT_EQ(sort(values, order), kDone);
    const std::span<const SortPair> buffer = sort_buffer();
    ASSERT_EQ(buffer.size(), n);
    ASSERT_EQ(as_multiset(buffer), as_multiset(want)) << "round " << round;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(buffer[i].value, want[i].value) << "round " << round << " i " << i;
      ASSERT_EQ(rt.ints("a")[i], want[i].value);
    }
  }
}

TEST_F(Sort, GetOutsideTheBufferGivesZero) {
  ASSERT_EQ(sort({3, 1, 2}, 0), kDone);
  for (std::int32_t p : {-1, 3, 4, INT_MIN, INT_MAX}) {
    std::int32_t status = -99;
    EXPECT_EQ(position(p, &status), 0) << p;
    EXPECT_EQ(status, kDone) << p;
  }
  rt.int_array("r", {-99});
  EXPECT_EQ(rt.call("sort_get", {Arg::var("r"), Arg::omit()}), kDone);
  EXPECT_EQ(rt.ints("r")[0], 1) << "the position defaults to 0";
}

TEST_F(Sort, BufferLifeAndRefusals) {
  std::int32_t status = 0;
  EXPECT_EQ(position(0, &status), -99) << "no sort yet: the result is untouched";
  EXPECT_EQ(status, kUnsuitable);

  ASSERT_EQ(sort({3, 1, 2}, 0), kDone);
  // Refused input leaves the array and the old buffer as they were.
  struct Case {
    const char* what;
    std::int32_t want;
  };
  rt.int_array("empty", std::vector<std::int32_t>{});
  rt.text("s", 8, "abc");
  rt.text("s0", 8, "abc");
  rt.record("s0").count = 0;
  rt.int_array("short", {1, 2});
  rt.record("short").count = 3;  // more elements than it holds
  for (const auto& [name, want] : std::vector<std::pair<std::string, std::int32_t>>{
           {"empty", kSizeMismatch}, {"s", kUnsuitable}, {"s0", kSizeMismatch}, {"short", kSizeMismatch}}) {
    const test::Snapshot before = test::snapshot(rt, {}, {name});
    EXPECT_EQ(rt.call("sort_val", {Arg::var(name)}), want) << name;
    EXPECT_EQ(test::snapshot(rt, {}, {name}), before) << name;
    EXPECT_EQ(positions(3), (std::vector<std::int32_t>{1, 2, 0})) << name << ": the old buffer stays";
  }
  rt.text("tiny", 3);
  EXPECT_EQ(rt.call("sort_get", {Arg::var("tiny"), Arg::val(0)}), kSizeMismatch);

  // A new sort replaces the buffer; sort_bye releases it, twice is harmless.
  ASSERT_EQ(sort({5, 9, 7, 1}, 1), kDone);
  EXPECT_EQ(positions(4), (std::vector<std::int32_t>{1, 2, 0, 3}));
  const long live = live_work_blocks();
  EXPECT_EQ(rt.call("sort_bye", {}), kDone);
  EXPECT_EQ(live_work_blocks(), live - 1);
  EXPECT_EQ(rt.call("sort_bye", {}), kDone);
  EXPECT_EQ(position(0, &status), -99);
  EXPECT_EQ(status, kUnsuitable);

  // Fetch errors pass through untouched.
  rt.int_array("a", {2, 1});
  EXPECT_EQ(rt.call("sort_val", {Arg::var("a"), Arg::val(0).fail(-41)}), -41);
  EXPECT_EQ(sorted(), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(rt.call("sort_get", {Arg::var("r").fail(-42), Arg::val(0)}), -42);
}

TEST_F(Sort, NoMemoryLeavesNoBuffer) {
  ASSERT_EQ(sort({3, 1, 2}, 0), kDone);
  const long live = live_work_blocks();
  rt.int_array("a", {4, 2, 8});
  const test::Snapshot before = test::snapshot(rt, {}, {"a"});
  {
    FailNthAlloc fail(1);
    EXPECT_EQ(rt.call("sort_val", {Arg::var("a")}), kNoMemory);
    EXPECT_TRUE(fail.fired());
  }
  EXPECT_EQ(test::snapshot(rt, {}, {"a"}), before) << "the array is untouched";
  EXPECT_EQ(live_work_blocks(), live - 1) << "the old buffer was released";
  std::int32_t status = 0;
  EXPECT_EQ(position(0, &status), -99);
  EXPECT_EQ(status, kUnsuitable) << "no buffer remains";
  EXPECT_EQ(rt.call("Class_Count_DA", {Arg::val(1), Arg::var("a"), Arg::var("a"), Arg::var("a"), Arg::var("a"),
                                       Arg::var("a"), Arg::var("a")}),
            kUnsuitable);
}

// Class_Count_DA over a sorted census: counts of four colours ranked
// descending, their colour texts, and a tally with thresholds 1, 5, 10, ...
class ClassCount : public Sort {
 protected:
  void SetUp() override {
    Sort::SetUp();
    // Indexes 0..3 with counts 7, 20, 1, 7.
    ASSERT_EQ(sort({7, 20, 1, 7}, 1), kDone);  // 20@1, 7@3, 7@0, 1@2
    rt.int_array("tally", 43, 0);
    std::vector<std::int32_t> thresholds(43, INT_MAX);
    thresholds[0] = -1000;  // element 0 is not used
    thresholds[1] = 1;
    thresholds[2] = 5;
    thresholds[3] = 10;
    thresholds[4] = 15;
    rt.int_array("thr", thresholds);
    rt.int_array("ranks", 4, -1);
    rt.text("by_index", 33);
    auto t = rt.bytes("by_index");
    std::memcpy(t.data(), "aaaaaa\0Abbbbbb\0Bcccccc\0Cdddddd\0D", 32);
    rt.text("by_rank", 33);
    auto r = rt.bytes("by_rank");
    std::memset(r.data(), 'x', 32);
  }
  std::int32_t call(std::int32_t n) {
    return rt.call("Class_Count_DA", {Arg::val(n), Arg::var("a"), Arg::var("tally"), Arg::var("thr"), Arg::var("ranks"),
                                      Arg::var("by_index"), Arg::var("by_rank")});
  }
  std::string by_rank() {
    auto r = rt.bytes("by_rank");
    return std::string(reinterpret_cast<const char*>(r.data()), 32);
  }
};

TEST_F(ClassCount, RanksTableAndTally) {
  ASSERT_EQ(call(4), kDone);
  EXPECT_EQ(std::vector<std::int32_t>(rt.ints("ranks").begin(), rt.ints("ranks").end()),
            (std::vector<std::int32_t>{2, 0, 3, 1}));
  EXPECT_EQ(by_rank(), std::string("bbbbbb\0xdddddd\0xaaaaaa\0xcccccc\0x", 32)) << "byte 7 of every slot kept";
  const auto tally = rt.ints("tally");
  EXPECT_EQ(std::vector<std::int32_t>(tally.begin(), tally.begin() + 6), (std::vector<std::int32_t>{0, 4, 3, 1, 1, 0}));

  // Counts are added to; n below the length ranks only the first n.
  rt.int_array("ranks", 4, -1);
  ASSERT_EQ(call(2), kDone);
  EXPECT_EQ(std::vector<std::int32_t>(rt.ints("ranks").begin(), rt.ints("ranks").end()),
            (std::vector<std::int32_t>{-1, 0, -1, 1}));
  EXPECT_EQ(std::vector<std::int32_t>(tally.begin(), tally.begin() + 6), (std::vector<std::int32_t>{0, 6, 5, 2, 2, 0}));
}

TEST_F(ClassCount, TallyStopsAtTheFirstThresholdNotReached) {
  // Thresholds 1, 5, 10, 2: the value 7 reaches 1 and 5, misses 10 and is not
  // compared with 2.
  ASSERT_EQ(sort({7}, 0), kDone);
  auto thr = rt.ints("thr");
  thr[4] = 2;
  rt.int_array("ranks", 1, -1);
  ASSERT_EQ(call(1), kDone);
  const auto tally = rt.ints("tally");
  EXPECT_EQ(std::vector<std::int32_t>(tally.begin(), tally.begin() + 6), (std::vector<std::int32_t>{0, 1, 1, 0, 0, 0}));

  // All 42 thresholds reached: counters 1 to 42, never element 0.
  std::fill(thr.begin(), thr.end(), 0);
  ASSERT_EQ(call(1), kDone);
  EXPECT_EQ(tally[0], 0);
  EXPECT_EQ(tally[42], 1);
}

TEST_F(ClassCount, SlotCopyStaysWithinSevenBytes) {
  auto t = rt.bytes("by_index");
  std::memcpy(t.data() + 8, "ab\0\0\0\0\0B", 8);  // slot 1: a short text
  std::memcpy(t.data() + 24, "01234567", 8);      // slot 3: no NUL in its first seven bytes
  ASSERT_EQ(call(2), kDone);                      // ranks 0 and 1: slots 1 and 3
  EXPECT_EQ(by_rank().substr(0, 16), std::string("ab\0xxxxx0123456x", 16));
}

TEST_F(ClassCount, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::int32_t n;
    std::string var;  // variable made one step too small, or empty
    std::int32_t want;
  };
  const Case cases[] = {
      {"n above the sorted length", 5, "", kSizeMismatch},
      {"n 0", 0, "", kDone},
      {"n negative", -3, "", kDone},
      {"sorted values fewer than n", 4, "a", kSizeMismatch},
      {"tally of 42 elements", 4, "tally", kSizeMismatch},
      {"thresholds of 42 elements", 4, "thr", kSizeMismatch},
      {"rank map shorter than the sorted length", 2, "ranks", kSizeMismatch},
      {"table by index below 8 x length", 2, "by_index", kSizeMismatch},
      {"table by rank below 8 x n", 4, "by_rank", kSizeMismatch},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.var == "a" || c.var == "tally" || c.var == "thr" || c.var == "ranks") {
      auto s = rt.ints(c.var);
      rt.int_array(c.var, std::vector<std::int32_t>(s.begin(), s.end() - 1));
    } else if (c.var == "by_index") {
      rt.text(c.var, 31);
    } else if (c.var == "by_rank") {
      rt.text(c.var, 31);
    }
    const std::vector<std::string> vars = {"a", "tally", "thr", "ranks", "by_index", "by_rank"};
    const test::Snapshot before = test::snapshot(rt, {}, vars);
    EXPECT_EQ(call(c.n), c.want) << c.what;
    EXPECT_EQ(test::snapshot(rt, {}, vars), before) << c.what;
  }

  // Exact sizes are enough: a table by rank of 8 n bytes.
  SetUp();
  rt.text("by_rank", 16);
  EXPECT_EQ(call(2), kDone);

  rt.call("sort_bye", {});
  EXPECT_EQ(call(1), kUnsuitable) << "no sort result";
  EXPECT_EQ(call(0), kUnsuitable) << "no sort result, whatever n";
  EXPECT_EQ(rt.call("Class_Count_DA", {Arg::val(1).fail(-43), Arg::var("a"), Arg::var("tally"), Arg::var("thr"),
                                       Arg::var("ranks"), Arg::var("by_index"), Arg::var("by_rank")}),
            -43);
}

}  // namespace
}  // namespace tessera
