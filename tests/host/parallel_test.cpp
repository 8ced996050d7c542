// The row splitter, and every command whose rows it splits: the same bytes,
// host calls and results for one worker and for several.
#include "host/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

TEST(Parallel, WorkerCountIsOneUntilSetAndClamped) {
  EXPECT_EQ(worker_count(), 1);
  for (const auto& [asked, kept] : {std::pair{0, 1}, {-5, 1}, {3, 3}, {kMaxWorkers + 1, kMaxWorkers}}) {
    set_worker_count(asked);
    EXPECT_EQ(worker_count(), kept) << asked;
  }
  set_worker_count(1);
}

TEST(Parallel, SplitWorkersFollowRowsAndWork) {
  set_worker_count(8);
  EXPECT_EQ(split_workers(1, 1 << 30), 1);
  EXPECT_EQ(split_workers(3, 1 << 30), 3);
  EXPECT_EQ(split_workers(100, 1 << 30), 8);
  EXPECT_EQ(split_workers(100, 10), 1);  // too little work to start a thread for
  EXPECT_EQ(split_workers(4000, 4000), 8);
  set_worker_count(1);
  EXPECT_EQ(split_workers(4000, 4000), 1);
}

// Every row is visited exactly once, each worker's rows contiguous and in
// worker order, for row counts below, at and above the worker count.
TEST(Parallel, RangesCoverEveryRowOnce) {
  for (const int rows : {1, 2, 6, 7, 8, 29, 1000})
    for (const int workers : {1, 2, 7, 64}) {
      std::vector<std::atomic<int>> visits(static_cast<std::size_t>(rows));
      std::vector<int> owner(static_cast<std::size_t>(rows), -1);
      split_rows(rows, workers, [&](int k, int first, int last) {
        EXPECT_LE(first, last);
        for (int y = first; y < last; ++y) {
          ++visits[static_cast<std::size_t>(y)];
          owner[static_cast<std::size_t>(y)] = k;
        }
      });
      for (int y = 0; y < rows; ++y) {
        EXPECT_EQ(visits[static_cast<std::size_t>(y)], 1) << rows << " rows, " << workers << " workers, row " << y;
        if (y > 0) {
          EXPECT_LE(owner[static_cast<std::size_t>(y - 1)], owner[static_cast<std::size_t>(y)]);
        }
      }
    }
}

// ---------------------------------------------------------------------------
// The split commands. Each case runs on a seeded picture with 1, 2 and 7
// workers (each worker taking any number of rows, down to none); screens,
// variables, repaints, messages, Escape tests and results must agree.

struct Case {
  const char* command;
  std::vector<std::int64_t> values;  // "colours" stands for itself: see run()
  bool colour_map = false;           // the last parameter is the colour map variable
};

const std::vector<Case> kCases = {
    {"Mono_Grayscale", {3, 0xFFFFFF, 0, 0}},
    {"Mono_Grayscale", {3, 0x204080, 0xF01030, 7}},
    {"Mono_Grayscale", {0, 0xFFFFFF, 0, 5}},  // in place
    {"Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, 3, 0}},
    {"Mono_Grayscale_16", {3, 0x10E020, 0x402000, 4, 0, 1}},
    {"Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, 5, 2}},
    {"Mono_Chrome", {3, 0xFFFFFF, 0, 0, 3}},
    {"Mono_Chrome_Sine", {3, 0x808080, 0x102030, 6, 2}},
    {"Mono_PatternDither", {3, 0xFFFFFF, 0, 0, 0}},
    {"Mono_PatternDither", {0, 0xFF00FF, 0x00FF00, 2, 7}},
    {"HLS_Control", {3, 40, -20, 30, 0}},
    {"HLS_Control", {3, -400, 60, -50, 1}},
    {"HLS_Control", {0, 200, 0, 100, 0}},
    {"Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 1}},
    {"Mono_TwoTone", {3, 0xFFFFFF, 0x123456, 1, 5}},
    {"Mono_TwoTone_Average", {3, 0xFFFFFF, 0, 0, 0}},
    {"Mono_TwoTone_Average", {3, 0xFFFFFF, 0, 0, 1}},
    {"Mono_TwoTone_Average", {3, 0xFFFFFF, 0, 3, 4}},
    {"Mono_TwoTone_Laplacian", {3, 0xFFFFFF, 0, 0, 0}},
    {"Mono_TwoTone_Laplacian", {3, 0xFFFFFF, 0, 0, 2}},
    {"Get_Color", {3, 216, 0}, true},
    {"Get_Color", {3, 1, 1}, true},
    {"Get_Color", {3, 8, 2}, true},
    {"Get_Color", {3, 0, 0}, true},  // colours copied unchanged
};

struct Outcome {
  std::int32_t status = 0;
  test::Snapshot snapshot;
  std::size_t repaints = 0, messages = 0;
  int escape_tests = 0, yields = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const Case& c, int width, int height, int workers) {
  test::Fixture f(width, height);
  test::Prng rng(width * 131 + height);
  test::random_picture(f.rt, 3, rng, 0);
  test::random_picture(f.rt, 0, rng, 6);
  Outcome o;
  f.rt.escape_source = [&o] {
    ++o.escape_tests;
    return false;
  };
  std::vector<Arg> args;
  for (const std::int64_t v : c.values) args.push_back(Arg::val(static_cast<std::int32_t>(v)));
  if (c.colour_map) {
    f.int_array("colours", std::vector<std::int32_t>(static_cast<std::size_t>(width) * height, -1));
    args.push_back(Arg::var("colours"));
  }
  {
    const ScopedWorkers split(workers);
    o.status = f.call(c.command, args);
  }
  o.snapshot = f.snapshot();
  o.repaints = f.rt.repaints.size();
  o.messages = f.rt.messages.size();
  o.yields = f.rt.yields;
  return o;
}

TEST(Parallel, SplitCommandsGiveTheSameResultForAnyWorkerCount) {
  for (const Case& c : kCases)
    for (const auto& [w, h] : {std::pair{23, 13}, {5, 3}, {1, 9}}) {
      const Outcome one = run(c, w, h, 1);
      EXPECT_EQ(one.status, 0) << c.command;
      for (const int workers : {2, 7})
        EXPECT_TRUE(run(c, w, h, workers) == one) << c.command << " " << c.values[0] << " ... " << c.values.back()
                                                  << " on " << w << " x " << h << ", " << workers << " workers";
    }
}

// Working memory: with several workers the same allocations fail in the same
// way as with one (a split never adds a refusal, nor an allocation that can
// fail where one worker has none).
TEST(Parallel, AllocationFailuresAreThoseOfOneWorker) {
  for (const Case& c : kCases) {
    std::vector<std::int32_t> statuses[2];
    for (int pass = 0; pass < 2; ++pass) {
      for (long n = 1; n < 8; ++n) {
        test::Fixture f(23, 13);
        test::Prng rng(5);
        test::random_picture(f.rt, 3, rng, 0);
        std::vector<Arg> args;
        for (const std::int64_t v : c.values) args.push_back(Arg::val(static_cast<std::int32_t>(v)));
        if (c.colour_map) {
          f.int_array("colours", std::vector<std::int32_t>(23 * 13, 0));
          args.push_back(Arg::var("colours"));
        }
        const ScopedWorkers split(pass == 0 ? 1 : 7);
        const FailNthAlloc fail(n);
        statuses[pass].push_back(f.call(c.command, args));
        EXPECT_EQ(live_work_blocks(), 0) << c.command;
      }
    }
    EXPECT_EQ(statuses[0], statuses[1]) << c.command;
  }
}

}  // namespace
}  // namespace tessera
