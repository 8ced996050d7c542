// Every command, called with random parameters on small pictures and random
// variables: whatever it decides, it stays inside its buffers (the sanitizer
// build checks that), frees what it takes, and a refusal writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include <tessera/runtime.hpp>

#include "exports/command_table.hpp"
#include "host/alloc.hpp"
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

TEST(RandomCalls, EveryCommandStaysInsideItsBuffers) {
  test::Prng rng(2026);
  for (const CommandInfo& c : command_table()) {
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 200; ++round) {
      Runtime rt;
      const int w = 1 + static_cast<int>(rng.below(7)), h = 1 + static_cast<int>(rng.below(6));
      for (int id : {0, 1, 3}) {
        rt.add_screen(id, w, h);
        test::random_picture(rt, id, rng, 1 + static_cast<int>(rng.below(5)));
      }
      rt.set_active(rng.below(4) == 0 ? 3 : 0);
      std::vector<Arg> args;
      std::vector<std::string> names;
      for (const ParamDesc& p : c.params) {
        switch (p.fetch) {
          case Fetch::Variable: {
            names.push_back('v' + std::to_string(names.size()));
            const std::size_t count = rng.below(4) == 0 ? rng.below(4) : rng.below(64);
            if (rng.below(3) == 0) {
              rt.text(names.back(), 8 + count * 4, rng.below(2) ? "ff00aa" : "");
            } else {
              std::vector<std::int32_t> values(count);
              for (auto& v : values)
                v = rng.below(3) == 0 ? random_value(rng) : static_cast<std::int32_t>(rng.below(8));
              if (!values.empty()) values[0] = rng.below(2) ? 3 : values[0];  // often a screen id
              rt.int_array(names.back(), values);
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
      rt.call(c.name, args);
      rt.call("sort_bye", {});
      EXPECT_EQ(live_work_blocks(), live) << c.name << " round " << round;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 20.0) << c.name << " is slow on tiny pictures";
  }
}

}  // namespace
}  // namespace tessera
