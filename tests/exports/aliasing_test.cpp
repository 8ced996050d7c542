// One variable passed for two parameters: every command that writes a
// variable refuses a call in which that variable is also passed for another
// parameter, before it writes anything. The pairs are made from the rows of
// the command table, so a new command is covered by its row alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <tessera/runtime.hpp>

#include "exports/command_table.hpp"
#include "host/aliasing.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using namespace std::literals;

constexpr int kSide = 4;
constexpr std::size_t kRoom = 4096;

// The status of a refusal: 0 for a command whose regular results are negative.
std::int32_t refusal_of(const CommandInfo& c) { return (c.traits & kNegativeResults) != 0 ? kDone : kUnsuitable; }

std::vector<std::size_t> variable_positions(const CommandInfo& c) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < c.params.size(); ++k)
    if (c.params[k].fetch == Fetch::Variable) out.push_back(k);
  return out;
}

TEST(Aliasing, AWrittenVariablePassedForAnyOtherParameterIsRefusedWithNothingWritten) {
  int pairs = 0;
  for (const CommandInfo& c : command_table()) {
    const std::vector<std::size_t> vars = variable_positions(c);
    for (const std::size_t written : vars) {
      if (!is_written_role(c.params[written].role)) continue;
      for (const std::size_t other : vars) {
        if (other == written) continue;
        for (const bool capacities_known : {true, false}) {
          test::Fixture f(kSide, kSide);
          test::Prng rng(11);
          for (int id : {0, 3}) test::random_picture(f.rt, id, rng, 3);
          // Commands that read the sort buffer find one.
          f.int_array("sorted_before", {5, 3, 9, 1});
          f.call("sort_val", {Arg::var("sorted_before")});
          std::vector<Arg> args = test::args_from_rows(f, c.params, kSide, kRoom);
          // Texts that hold something, so that a writer has input to read.
          for (const std::size_t k : vars)
            if (c.params[k].role == Role::TextInput) std::memcpy(f.rt.bytes(args[k].text).data(), "ff00aa", 7);
          if (!capacities_known)
            for (const std::size_t k : vars) f.rt.set_capacity_known(args[k].text, false);
          args[other] = args[written];
          const test::Snapshot before = f.snapshot();
          const std::int32_t status = f.call(c.name, args);
          const std::string what = std::string(c.name) + ": " + c.params[written].name + " passed as " +
                                   c.params[other].name + (capacities_known ? "" : ", capacities unknown");
          EXPECT_EQ(status, refusal_of(c)) << what;
          EXPECT_EQ(f.snapshot(), before) << what << ": wrote";
          EXPECT_TRUE(f.rt.repaints.empty()) << what << ": repainted";
          f.call("sort_bye", {});
          ++pairs;
        }
      }
    }
  }
  EXPECT_GT(pairs, 0);
}

// The case the fault was found with: the output text is also the colour
// table; the rule writer would write past the output.
TEST(Aliasing, SelectorWithItsOutputAsColourTableWritesNothing) {
  test::Fixture f(1, 1);
  f.int_array("p", {2, 0, 1, 0, 0, 1});
  f.text("out", 64,
         "ff0000\0\0"
         "00ff00"sv);
  f.text("scratch", 256);
  f.text("name", 16);
  f.text("digits", 11, "0123456789");
  f.text("letters", 27, "abcdefghijklmnopqrstuvwxyz");
  const test::Snapshot before = f.snapshot();
  EXPECT_EQ(f.call("Convert_Selector_FA", {Arg::var("p"), Arg::var("scratch"), Arg::var("out"), Arg::var("out"),
                                           Arg::var("name"), Arg::var("digits"), Arg::var("letters")}),
            kUnsuitable);
  EXPECT_EQ(f.snapshot(), before);
}

// The overlap rule on hand-made parameters: parts of one buffer stand for
// variables the runtime would place side by side or inside each other.
TEST(Aliasing, OverlapIsJudgedOnTheKnownBytesOrOnTheStartAlone) {
  static constexpr ParamDesc kRows[] = {
      {Fetch::Variable, Role::MapOutput, 0, "out", ""},
      {Fetch::Variable, Role::MapInput, 0, "in", ""},
      {Fetch::String, Role::TextInput, 0, "title", ""},
  };
  char buffer[64] = {};
  struct Case {
    const char* what;
    int out_at, out_size;  // size -1: unknown
    int in_at, in_size;    // at -1: no data (failed fetch)
    int title_at;          // -1: no string
    bool overlaps;
  };
  const Case cases[] = {
      {"side by side", 0, 16, 16, 16, -1, false},
      {"the input begins in the output's last byte", 0, 16, 15, 16, -1, true},
      {"the output begins inside the input", 8, 16, 0, 16, -1, true},
      {"the output inside the input", 4, 4, 0, 16, -1, true},
      {"empty output at the input's end", 16, 0, 0, 16, -1, false},
      {"the same start, both sizes unknown", 0, -1, 0, -1, -1, true},
      {"different starts, both sizes unknown", 0, -1, 1, -1, -1, false},
      {"an input of unknown size beginning inside the output", 0, 16, 8, -1, -1, true},
      {"an input of unknown size beginning after the output", 0, 16, 16, -1, -1, false},
      {"a string inside the output", 0, 32, 40, 8, 20, true},
      {"a string after the output", 0, 16, 40, 8, 20, false},
      {"no input fetched", 0, 16, -1, 0, -1, false},
  };
  for (const Case& k : cases) {
    FetchedValues v;
    v.count = v.first_failed = 3;
    v.vars[0] = {buffer + k.out_at, nullptr, k.out_size};
    if (k.in_at >= 0) v.vars[1] = {buffer + k.in_at, nullptr, k.in_size};
    if (k.title_at >= 0) v.strings[2] = buffer + k.title_at;
    EXPECT_EQ(written_variable_overlaps(kRows, v), k.overlaps) << k.what;
  }

  // Inputs may share memory with each other; only a written variable conflicts.
  static constexpr ParamDesc kInputs[] = {
      {Fetch::Variable, Role::MapInput, 0, "a", ""},
      {Fetch::Variable, Role::TextInput, 0, "b", ""},
  };
  FetchedValues v;
  v.count = v.first_failed = 2;
  v.vars[0] = v.vars[1] = {buffer, nullptr, 16};
  EXPECT_FALSE(written_variable_overlaps(kInputs, v));
}

}  // namespace
}  // namespace tessera
