// The command frame: fetches in table order, defaults, the error test and the
// standard filter prologue.
#include <gtest/gtest.h>

#include <tessera/runtime.hpp>

#include "host/frame.hpp"

namespace tessera {
namespace {

using K = FetchRecord::Kind;

// Scripted calls to the command frame check three things: the values the fetches return, the order
// in which the host is asked, and the status that comes out. The kThree table drives the fetch
// tests: a row gives the fetch kind, the role, the default and the name under which Args is read.
// Frame code needs a HostInfo, so it runs inside rt.run, and results leave through locals captured
// by reference. The prologue tests then take a source id through the screen lookups, the error
// test and the checks in turn.
constexpr ParamDesc kThree[] = {
    {Fetch::IntOr, Role::SourceScreen, 3, "source", "source screen"},
    {Fetch::IntOr, Role::Level, 7, "level", "a level"},
    {Fetch::Variable, Role::MapInput, 0, "out", "an array"},
};

// Names resolve to positions when the code compiles.
static_assert(Args<kThree>::index<"source">() == 0 && Args<kThree>::index<"out">() == 2);
// The level row names no range, so its range is full. Clamping keeps both ends: in 1..5, 9 becomes
// 5 and -3 becomes 1.
static_assert(kThree[1].range.full() && Range{1, 5}.clamp(9) == 5 && Range{1, 5}.clamp(-3) == 1);

TEST(FetchParams, FetchesInTableOrderWithDefaultsForOmittedOnly) {
  Runtime rt;
  rt.add_screen(3, 2, 2);
  rt.int_array("a", 4, 0);
  Args<kThree> got;
  const int32_t status = rt.run({Arg::omit(), Arg::val(0), Arg::var("a")}, [&](HostInfo* host) {
    got = fetch_params<kThree>(host);
    return fetch_error(host);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got.i<"source">(), 3) << "omitted: the default";
  EXPECT_EQ(got.i<"level">(), 0) << "an explicit 0 is not replaced by the default";
  EXPECT_EQ(got.v<"out">().data, rt.bytes("a").data());
  EXPECT_EQ(got.v<"out">().record, &rt.record("a")) << "the record of the variable just fetched";
  // Capacity counts bytes: four 32-bit elements make 16.
  EXPECT_EQ(got.v<"out">().capacity, 16);
  // With no failure, first_failed is the number of rows, one past the last position.
  EXPECT_EQ(got.first_failed(), 3u);
  // An integer fetch is logged with the default passed to the host, not with the value returned,
  // so the explicit 0 still shows 7.
  EXPECT_EQ(rt.fetches(), (std::vector<FetchRecord>{{K::IntOr, 3}, {K::IntOr, 7}, {K::Variable, 0}}));
}

TEST(FetchParams, FailedFetchIsReportedWithItsPosition) {
  Runtime rt;
  rt.int_array("a", 4, 0);
  struct Case {
    const char* what;
    std::vector<Arg> args;
    int32_t error;
    std::size_t first_failed;
  };
  // Positions count from 0. Two arguments for three rows leave the variable at position 2 missing.
  // In the last case both 9 and 8 are raised, and the later error must not replace the earlier
  // one.
  const Case cases[] = {
      {"a chosen code on the second fetch", {Arg::val(1), Arg::val(2).fail(-77), Arg::var("a")}, -77, 1},
      {"a missing variable", {Arg::val(1), Arg::val(2)}, Runtime::kMissingParameter, 2},
      {"a value where a variable is fetched", {Arg::val(1), Arg::val(2), Arg::val(3)}, Runtime::kWrongKind, 2},
      {"the first failure wins", {Arg::val(1).fail(9), Arg::val(2).fail(8), Arg::var("a")}, 9, 0},
  };
  for (const Case& c : cases) {
    Args<kThree> got;
    const int32_t status = rt.run(c.args, [&](HostInfo* host) {
      got = fetch_params<kThree>(host);
      return fetch_error(host);
    });
    EXPECT_EQ(status, c.error) << c.what;
    EXPECT_EQ(got.first_failed(), c.first_failed) << c.what;
  }
}

TEST(FetchParams, UnknownCapacityReadsAsUnknown) {
  Runtime rt;
  rt.int_array("a", 4, 0);
  rt.set_capacity_known("a", false);
  Args<kThree> got;
  rt.run({Arg::omit(), Arg::omit(), Arg::var("a")}, [&](HostInfo* host) {
    got = fetch_params<kThree>(host);
    return 0;
  });
  EXPECT_FALSE(got.v<"out">().capacity_known());
  // The array holds 16 bytes, far less than 1 << 20 integers need, so the answer is true only
  // because the capacity is unknown.
  EXPECT_TRUE(got.v<"out">().holds_ints(1 << 20)) << "an unknown capacity is not checked";
}

constexpr ParamDesc kOne[] = {kSourceParam};

// The prologue of a filter called with source id `source` on a runtime with
// screens 0 (active, 4 x 3) and the others given.
struct PrologueCase {
  const char* what;
  int32_t source;
  unsigned checks;
  int32_t want;
};

TEST(FilterPrologue, ChecksInTheirFixedOrder) {
  Runtime rt;
  rt.add_screen(0, 4, 3);
  rt.add_screen(3, 4, 3);
  rt.add_screen(4, 5, 3);                   // other width
  rt.add_screen(5, 4, 2);                   // other height
  // This screen fails both tests, so its status tells which came first: kUnsuitable for the
  // palette, kSizeMismatch for the size.
  rt.add_screen(6, 5, 2).palette_mode = 1;  // palette and other size: palette first
  rt.set_active(0);
  const PrologueCase cases[] = {
      {"sound source", 3, kCheckStandard | kCheckNotActive, kDone},
      {"width differs", 4, kCheckStandard, kSizeMismatch},
      {"height differs", 5, kCheckStandard, kSizeMismatch},
      {"palette before size", 6, kCheckStandard, kUnsuitable},
      {"size not checked", 4, kCheckPalette, kDone},
      {"source is active", 0, kCheckStandard | kCheckNotActive, kSourceIsActive},
      {"in place allowed", 0, kCheckStandard, kDone},
      {"no such screen", 42, kCheckStandard, kUnsuitable},
  };
  for (const PrologueCase& c : cases) {
    const int32_t status = rt.run({}, [&](HostInfo* host) { return filter_prologue(host, c.source, c.checks).status; });
    EXPECT_EQ(status, c.want) << c.what;
  }
  // Screen 3 passed the same checks above, so the refusal now comes from the active screen's
  // palette mode.
  rt.screen(0)->palette_mode = 1;
  EXPECT_EQ(rt.run({}, [](HostInfo* host) { return filter_prologue(host, 3, kCheckStandard).status; }), kUnsuitable)
      << "palette target";
}

TEST(FilterPrologue, ErrorPassesThroughAfterLookupsWithoutReadingRecords) {
  Runtime rt;
  rt.add_screen(0, 4, 3);
  rt.add_screen(3, 4, 3);
  rt.set_active(0);
  rt.trap_screen_records = true;  // any read of a record member faults
  // The failed fetch still yields 3, and that id is looked up before the status is returned.
  const int32_t status = rt.run({Arg::val(3).fail(-1234)}, [&](HostInfo* host) {
    const auto a = fetch_params<kOne>(host);
    return filter_prologue(host, Prologue{a.i<"source">(), kCheckStandard, 0}).status;
  });
  EXPECT_EQ(status, -1234);
  // The active screen and abort id 0 are the same screen, yet each gets its own lookup.
  EXPECT_EQ(rt.fetches(), (std::vector<FetchRecord>{{K::IntOr, 3}, {K::Screen, 3}, {K::Screen, 0}, {K::Screen, 0}}))
      << "source, active and abort screens are looked up before the error test";
}

TEST(FilterPrologue, AbortScreenGivesItsWindowAndMinusOneGivesNone) {
  Runtime rt;
  rt.add_screen(0, 2, 2);
  rt.add_screen(3, 2, 2);
  rt.set_active(0);
  TesseraHandle window = nullptr;
  // The window variable outlives each run. It holds screen 3's window when -1 is tried, so the
  // null seen afterwards was set by the prologue.
  auto run = [&](int32_t abort_id) {
    return rt.run({}, [&](HostInfo* host) {
      const Frame f = filter_prologue(host, Prologue{3, kCheckStandard, abort_id});
      window = f.abort_window;
      return f.status;
    });
  };
  EXPECT_EQ(run(3), kDone);
  EXPECT_EQ(window, handle_from_script(rt.window_of(3)));
  EXPECT_EQ(run(-1), kDone);
  EXPECT_EQ(window, nullptr);
  // Only -1 was accepted as no abort screen; an unknown id such as 9 refuses the call.
  EXPECT_EQ(run(9), kUnsuitable) << "an abort screen id that names no screen";
}

}  // namespace
}  // namespace tessera
