// The standard contract, held for every row of the command table: the
// screen prologue's refusals, the allocation-failure loop and the failed
// fetch at every position. Every case is made from the rows' fetch kinds,
// roles and defaults, so a new command is covered by its row alone; what a
// command does beyond the contract is read from its traits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "exports/command_table.hpp"
#include "host/alloc.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// The picture is square, so that a size parameter fits as width and height.
constexpr int kSide = 4;
// Elements of every variable: room for any map of the picture and for the
// longest text a command writes for it.
constexpr std::size_t kRoom = 4096;
constexpr std::int32_t kFetchFailed = -777;

std::size_t source_index(const CommandInfo& c) {
  const std::size_t plain = role_index(c.params, Role::SourceScreen);
  return plain < c.params.size() ? plain : role_index(c.params, Role::SourceNotActive);
}
bool has_screen_prologue(const CommandInfo& c) { return source_index(c) < c.params.size(); }

// A negative status that refuses the call (the Escape abort is not one).
bool is_refusal(const CommandInfo& c, std::int32_t status) {
  return status < 0 && status != kEscaped && (c.traits & kNegativeResults) == 0;
}

// Screens 0 (active) and 3 with different seeded pictures, so that a fill or
// a copy shows in the snapshot, and the command's arguments from its rows.
struct Call {
  test::Fixture f{kSide, kSide};
  std::vector<Arg> args;
  explicit Call(const CommandInfo& c) {
    test::Prng rng(7);
    test::random_picture(f.rt, 0, rng, 3);
    test::random_picture(f.rt, 3, rng, 3);
    args = test::args_from_rows(f, c.params, kSide, kRoom);
  }
  std::int32_t run(const CommandInfo& c) {
    const std::int32_t status = f.call(c.name, args);
    f.call("sort_bye", {});  // the sort buffer outlives its call by design
    return status;
  }
};

TEST(Contract, ScreenPrologueRefusalsWriteNothing) {
  enum class Change { None, NoSuchScreen, PaletteSource, PaletteTarget, PaletteWider, Wider, Higher, SourceActive };
  struct Case {
    const char* what;
    Change change;
    std::int32_t want;  // for SourceActive: when the row refuses the active screen
  };
  const Case cases[] = {
      {"no such screen", Change::NoSuchScreen, kUnsuitable},
      {"palette source", Change::PaletteSource, kUnsuitable},
      {"palette target", Change::PaletteTarget, kUnsuitable},
      {"palette source of another width (palette first)", Change::PaletteWider, kUnsuitable},
      {"width differs", Change::Wider, kSizeMismatch},
      {"height differs", Change::Higher, kSizeMismatch},
      {"source is the active screen", Change::SourceActive, kSourceIsActive},
  };
  int commands = 0;
  for (const CommandInfo& c : command_table()) {
    if (!has_screen_prologue(c)) continue;
    ++commands;
    const std::size_t source = source_index(c);
    const bool refuses_active = c.params[source].role == Role::SourceNotActive;
    for (const Case& k : cases) {
      Call call(c);
      test::Prng rng(11);
      switch (k.change) {
        case Change::None: break;
        case Change::NoSuchScreen: call.args[source] = Arg::val(5); break;
        case Change::PaletteSource: call.f.rt.screen(3)->palette_mode = 1; break;
        case Change::PaletteTarget: call.f.rt.screen(0)->palette_mode = 1; break;
        case Change::PaletteWider:
          call.f.add_screen(3, kSide + 1, kSide).palette_mode = 1;
          test::random_picture(call.f.rt, 3, rng, 3);
          break;
        case Change::Wider:
          call.f.add_screen(3, kSide + 1, kSide);
          test::random_picture(call.f.rt, 3, rng, 3);
          break;
        case Change::Higher:
          call.f.add_screen(3, kSide, kSide + 1);
          test::random_picture(call.f.rt, 3, rng, 3);
          break;
        case Change::SourceActive: call.args[source] = Arg::val(0); break;
      }
      const test::Snapshot before = call.f.snapshot();
      const std::int32_t status = call.run(c);
      if (k.change == Change::SourceActive && !refuses_active) {
        EXPECT_FALSE(is_refusal(c, status)) << c.name << ": " << k.what << " is allowed, got " << status;
        continue;
      }
      EXPECT_EQ(status, k.want) << c.name << ": " << k.what;
      EXPECT_EQ(call.f.snapshot(), before) << c.name << ": " << k.what << " wrote";
      EXPECT_TRUE(call.f.rt.repaints.empty()) << c.name << ": " << k.what << " repainted";
    }
  }
  EXPECT_GT(commands, 0);
}

// The inputs the allocation-failure loop drives a command with: its rows'
// arguments, and the same with each option (a parameter, or a field of a
// parameter array) set to 1 and to 2, as some allocations belong to a mode
// (error diffusion, say) that is not the default. A variant of a parameter
// array is an array of its own.
struct Input {
  std::vector<Arg> args;
  std::size_t array = SIZE_MAX;  // the parameter array changed, if any
  std::size_t field = 0;
  std::int32_t value = 0;
};
std::vector<Input> input_variants(const CommandInfo& c) {
  const std::vector<Arg> base = Call(c).args;
  std::vector<Input> out{{base}};
  for (std::size_t k = 0; k < c.params.size(); ++k) {
    const ParamDesc& p = c.params[k];
    for (std::int32_t v : {1, 2}) {
      if (p.role == Role::Option && (p.fetch == Fetch::Int || p.fetch == Fetch::IntOr)) {
        out.push_back({base});
        out.back().args[k] = Arg::val(v);
      }
      for (std::size_t field = 0; field < p.fields.size(); ++field)
        if (p.fields[field].role == Role::Option) out.push_back({base, k, field, v});
    }
  }
  return out;
}

// The n-th allocation fails, for every n until the call goes through: the
// status is -3 (or the command's stated way of going on without the memory),
// a -3 writes nothing (only the active screen, for a command that fills it
// before it allocates) and repaints nothing, and no working block is left
// behind. Every input that allocates is one the command carries out.
TEST(Contract, AllocationFailureLoopOverEveryCommand) {
  for (const CommandInfo& c : command_table()) {
    const std::vector<Input> variants = input_variants(c);
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const std::string input = std::string(c.name) + " input " + std::to_string(v);
      std::int32_t last = 0;
      const long allocations = test::allocation_failure_loop(
          [&](long n) {
            Call call(c);
            call.args = variants[v].args;
            if (variants[v].array != SIZE_MAX)
              call.f.rt.ints(call.args[variants[v].array].text)[variants[v].field] = variants[v].value;
            const test::Snapshot before = call.f.snapshot();
            std::int32_t status = 0;
            bool fired = false;
            {
              FailNthAlloc fail(n);
              status = call.f.call(c.name, call.args);
              fired = fail.fired();
            }
            call.f.call("sort_bye", {});  // the sort buffer outlives its call by design
            last = status;
            if (!fired) return false;
            const std::string what = input + ", allocation " + std::to_string(n) + " failing";
            if (status != kNoMemory) {
              EXPECT_TRUE((c.traits & kGoesOnWithoutMemory) != 0 && !is_refusal(c, status))
                  << what << ": status " << status << ", not -3";
              return true;
            }
            test::Snapshot after = call.f.snapshot();
            if ((c.traits & kWritesBeforeAllocating) != 0) {
              // Only the active screen (screen 0, the first) may have been filled.
              test::Snapshot rest = before;
              for (test::Snapshot* s : {&after, &rest}) {
                s->screens.erase(s->screens.begin());
                s->colours.erase(s->colours.begin());
              }
              EXPECT_EQ(after, rest) << what << ": wrote beside the active screen";
            } else {
              EXPECT_EQ(after, before) << what << ": wrote";
              EXPECT_TRUE(call.f.rt.repaints.empty()) << what << ": repainted";
            }
            return true;
          },
          input);
      if (allocations > 0) {
        EXPECT_FALSE(is_refusal(c, last)) << input << " is refused (" << last << ") once it has its memory";
      }
    }
  }
}

// A failed fetch at any position is passed through untouched: no screen
// member is read (the runtime's records fault on any access), nothing is
// written and nothing repainted. A command with a screen prologue has looked
// both screens up first, as its checks come after all fetches and look-ups.
TEST(Contract, FailedFetchAtEveryPositionPassesThroughUntouched) {
  for (const CommandInfo& c : command_table()) {
    for (std::size_t failing = 0; failing < c.params.size(); ++failing) {
      Call call(c);
      Arg& a = call.args[failing];
      a = a.kind == Arg::Kind::Omitted ? Arg::val(c.params[failing].fallback).fail(kFetchFailed) : a.fail(kFetchFailed);
      const test::Snapshot before = call.f.snapshot();
      call.f.rt.trap_screen_records = true;
      const std::int32_t status = call.f.call(c.name, call.args);
      call.f.rt.trap_screen_records = false;
      EXPECT_EQ(status, kFetchFailed) << c.name << " failing fetch #" << failing + 1;
      EXPECT_EQ(call.f.snapshot(), before) << c.name << " failing fetch #" << failing + 1;
      EXPECT_TRUE(call.f.rt.repaints.empty()) << c.name << " failing fetch #" << failing + 1;
      if (has_screen_prologue(c)) {
        const std::vector<FetchRecord>& fetches = call.f.rt.fetches();
        std::size_t k = fetches.size();
        while (k > 0 && fetches[k - 1].kind == FetchRecord::Kind::Screen) --k;
        bool active_looked_up = false;
        for (; k < fetches.size(); ++k) active_looked_up |= fetches[k].value == 0;
        EXPECT_TRUE(active_looked_up) << c.name << " failing fetch #" << failing + 1
                                      << ": the screens are looked up after the fetches";
      }
    }
  }
}

}  // namespace
}  // namespace tessera
