// The standard contract, held for every row of the command table: the
// screen prologue's refusals, the allocation-failure loop and the failed
// fetch at every position. Every case is made from the rows' fetch kinds,
// roles and defaults, so a new command is covered by its row alone; what a
// command does beyond the contract is read from its traits.
#include <gtest/gtest.h>

#include <cstdint>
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
// The runtime's error code of a failed fetch (passed through with either sign).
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

// Screens 0 (active) and 3 with different seeded pictures and a current
// colour no command sets by default, so that a fill, a copy or a colour set
// shows in the snapshot, and the command's arguments from its rows.
struct Call {
  test::Fixture f{kSide, kSide};
  std::vector<Arg> args;
  explicit Call(const CommandInfo& c) {
    test::Prng rng(7);
    for (int id : {0, 3}) {
      test::random_picture(f.rt, id, rng, 3);
      f.rt.screen(id)->current_color = 0x424242;
    }
    args = test::args_from_rows(f, c.params, kSide, kRoom);
  }
  std::int32_t run(const CommandInfo& c) {
    const std::int32_t status = f.call(c.name, args);
    f.call("sort_bye", {});  // the sort buffer outlives its call by design
    return status;
  }
};

// The inputs the standard tests drive a command with: its rows'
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
void apply(Call& call, const Input& input) {
  call.args = input.args;
  if (input.array != SIZE_MAX) call.f.rt.ints(call.args[input.array].text)[input.field] = input.value;
}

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

// Every command that reads a source screen refuses, in the prologue's order,
// before it writes anything or repaints: a source naming no screen, a palette
// source or target, then a width or height that differs, and, when its row
// says so, a source that is the active screen (otherwise allowed).
TEST(Contract, ScreenPrologueRefusalsWriteNothing) {
  enum class Change { NoSuchScreen, PaletteSource, PaletteTarget, PaletteWider, Wider, Higher, SourceActive };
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
    const std::vector<Input> inputs = input_variants(c);
    for (std::size_t v = 0; v < inputs.size(); ++v) {
      for (const Case& k : cases) {
        const std::string what = std::string(c.name) + " input " + std::to_string(v) + ": " + k.what;
        Call call(c);
        apply(call, inputs[v]);
        test::Prng rng(11);
        switch (k.change) {
          case Change::NoSuchScreen: call.args[source] = Arg::val(5); break;
          case Change::PaletteSource: call.f.rt.screen(3)->palette_mode = 1; break;
          case Change::PaletteTarget: call.f.rt.screen(0)->palette_mode = 1; break;
          case Change::PaletteWider: call.f.add_screen(3, kSide + 1, kSide).palette_mode = 1; break;
          case Change::Wider: call.f.add_screen(3, kSide + 1, kSide); break;
          case Change::Higher: call.f.add_screen(3, kSide, kSide + 1); break;
          case Change::SourceActive: call.args[source] = Arg::val(0); break;
        }
        if (call.f.rt.screen(3)->width != kSide || call.f.rt.screen(3)->height != kSide)
          test::random_picture(call.f.rt, 3, rng, 3);
        const test::Snapshot before = call.f.snapshot();
        const std::int32_t status = call.run(c);
        if (k.change == Change::SourceActive && !refuses_active) {
          EXPECT_FALSE(is_refusal(c, status)) << what << " is allowed, got " << status;
          continue;
        }
        EXPECT_EQ(status, k.want) << what;
        EXPECT_EQ(call.f.snapshot(), before) << what << " wrote";
        EXPECT_TRUE(call.f.rt.repaints.empty()) << what << " repainted";
      }
    }
  }
  EXPECT_GT(commands, 0);
}

// The n-th allocation fails, for every n until the call goes through: the
// status is -3 (unless the command states a way of going on without the
// memory), a -3 writes nothing (only the active screen, for a command that fills it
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
            apply(call, variants[v]);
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
            if ((c.traits & kGoesOnWithoutMemory) != 0) {
              // Its status is a regular result; -3 may well be a count.
              EXPECT_FALSE(is_refusal(c, status)) << what << ": status " << status;
              return true;
            }
            EXPECT_EQ(status, (c.traits & kNoMemoryIsUnsuitable) != 0 ? kUnsuitable : kNoMemory) << what;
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
// member is read (the runtime's records fault on any access; a command that
// reads the active screen's size before it fetches is spared), nothing is
// written and nothing repainted. A command with a screen prologue has looked
// both screens up first, as its checks come after all fetches and look-ups
// (after the last fetch, unless it reads a screen between its fetches).
TEST(Contract, FailedFetchAtEveryPositionPassesThroughUntouched) {
  for (const CommandInfo& c : command_table()) {
    for (std::size_t failing = 0; failing < c.params.size(); ++failing) {
      for (const std::int32_t code : {kFetchFailed, -kFetchFailed}) {
        const std::string what = std::string(c.name) + " failing fetch #" + std::to_string(failing + 1);
        Call call(c);
        Arg& a = call.args[failing];
        a = (a.kind == Arg::Kind::Omitted ? Arg::val(c.params[failing].fallback) : a).fail(code);
        const test::Snapshot before = call.f.snapshot();
        call.f.rt.trap_screen_records = (c.traits & kReadsScreenFirst) == 0;
        const std::int32_t status = call.f.call(c.name, call.args);
        call.f.rt.trap_screen_records = false;
        EXPECT_EQ(status, code) << what;
        EXPECT_EQ(call.f.snapshot(), before) << what;
        EXPECT_TRUE(call.f.rt.repaints.empty()) << what;
        if (has_screen_prologue(c)) {
          // One that reads a screen between its fetches may look the active
          // screen up there too.
          const bool between = (c.traits & kReadsScreenFirst) != 0;
          const std::vector<FetchRecord>& fetches = call.f.rt.fetches();
          std::size_t k = fetches.size();
          while (k > 0 && (between || fetches[k - 1].kind == FetchRecord::Kind::Screen)) --k;
          bool active_looked_up = false;
          for (; k < fetches.size(); ++k)
            active_looked_up |= fetches[k].kind == FetchRecord::Kind::Screen && fetches[k].value == 0;
          EXPECT_TRUE(active_looked_up) << what << ": the screens are looked up after the fetches";
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessera
