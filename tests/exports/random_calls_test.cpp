// Every command, called with random parameters on small pictures and random
// variables: whatever it decides, it stays inside its buffers (the sanitizer
// build checks that), frees what it takes, and a refusal (a negative status
// that is not a regular result of the command nor the Escape abort) writes to
// no screen and no variable and repaints nothing.
#include <gtest/gtest.h>

#include <limits>

#include <tessera/runtime.hpp>

#include "exports/command_table.hpp"
#include "host/alloc.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

std::int32_t random_value(test::Prng& rng) {
  switch (rng.below(8)) {
    case 0: return std::numeric_limits<std::int32_t>::min();
    case 1: return std::numeric_limits<std::int32_t>::max();
    case 2: return static_cast<std::int32_t>(rng.below(1u << 24));  // a colour value
    case 3: return static_cast<std::int32_t>(rng.below(300)) - 20;
    default: return static_cast<std::int32_t>(rng.below(12)) - 2;
  }
}

// A status that refuses the call and so promises that nothing was written.
bool is_refusal(const CommandInfo& c, std::int32_t status) {
  if (status >= 0 || status == kEscaped || (c.traits & kNegativeResults) != 0) return false;
  // Working memory that cannot be had may leave the active screen filled.
  return status != kNoMemory || (c.traits & kWritesBeforeAllocating) == 0;
}

TEST(RandomCalls, EveryCommandStaysInsideItsBuffersAndARefusalWritesNothing) {
  test::Prng rng(2026);
  test::Prng shapes(2027);  // now and then a palette screen or a screen 1 of another size
  int refusals = 0;
  for (const CommandInfo& c : command_table()) {
    const double started = test::processor_seconds();
    for (int round = 0; round < 200; ++round) {
      const int w = 1 + static_cast<int>(rng.below(7)), h = 1 + static_cast<int>(rng.below(6));
      test::Fixture f(w, h);
      Runtime& rt = f.rt;
      f.add_screen(1, w + static_cast<int>(shapes.below(3) == 0), h + static_cast<int>(shapes.below(3) == 0));
      for (int id : {0, 1, 3}) test::random_picture(rt, id, rng, 1 + static_cast<int>(rng.below(5)));
      if (shapes.below(8) == 0) rt.screen(shapes.below(2) == 0 ? 0 : 3)->palette_mode = 1;
      rt.set_active(rng.below(4) == 0 ? 3 : 0);
      std::vector<Arg> args;
      std::vector<std::string> names;
      for (const ParamDesc& p : c.params) {
        switch (p.fetch) {
          case Fetch::Variable: {
            names.push_back('v' + std::to_string(names.size()));
            const std::size_t count = rng.below(4) == 0 ? rng.below(4) : rng.below(64);
            if (rng.below(3) == 0) {
              f.text(names.back(), 8 + count * 4, rng.below(2) ? "ff00aa" : "");
            } else {
              std::vector<std::int32_t> values(count);
              for (auto& v : values)
                v = rng.below(3) == 0 ? random_value(rng) : static_cast<std::int32_t>(rng.below(8));
              if (!values.empty()) values[0] = rng.below(2) ? 3 : values[0];  // often a screen id
              f.int_array(names.back(), values);
            }
            args.push_back(Arg::var(names.back()));
            break;
          }
          case Fetch::Int: args.push_back(Arg::val(random_value(rng))); break;
          case Fetch::IntOr: args.push_back(rng.below(3) == 0 ? Arg::omit() : Arg::val(random_value(rng))); break;
          case Fetch::String: args.push_back(Arg::str(rng.below(2) ? "a" : "")); break;
        }
      }
      const long live = live_work_blocks();
      const test::Snapshot before = f.snapshot();
      const std::int32_t status = rt.call(c.name, args);
      if (is_refusal(c, status)) {
        ++refusals;
        EXPECT_EQ(f.snapshot(), before) << c.name << " round " << round << ": refused with " << status << " and wrote";
        EXPECT_TRUE(rt.repaints.empty()) << c.name << " round " << round << ": refused with " << status
                                         << " and repainted";
      }
      rt.call("sort_bye", {});
      EXPECT_EQ(live_work_blocks(), live) << c.name << " round " << round;
    }
    const double seconds = test::processor_seconds() - started;
    EXPECT_LT(seconds, 20.0) << c.name << " is slow on tiny pictures";
  }
  EXPECT_GT(refusals, 0);
}

}  // namespace
}  // namespace tessera
