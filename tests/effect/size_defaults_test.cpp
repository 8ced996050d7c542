// Rectangles and centres that default to the source's size: the source is
// looked up right after its id, and its size (not the active screen's) is the
// default the fetch passes; an omitted parameter then acts as its size given
// explicitly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using K = FetchRecord::Kind;

struct Case {
  const char* command;
  std::vector<Arg> leading;       // parameters before those with size defaults
  std::vector<Arg> sized;         // those parameters given as the 7 x 5 source's size would give them
  std::vector<FetchRecord> want;  // for a 4 x 6 source on screen 4: the look-ups and defaults
};

TEST(EffectSizeDefaults, FetchPassesTheSourceSizeLookedUpAfterItsId) {
  const Case cases[] = {
      {"Effect_Gaussian",
       {Arg::val(4), Arg::val(1500), Arg::val(2), Arg::val(1), Arg::val(1)},
       {Arg::val(7), Arg::val(5)},
       {{K::IntOr, 3},
        {K::Screen, 4},
        {K::IntOr, 1000},
        {K::IntOr, 1},
        {K::IntOr, 0},
        {K::IntOr, 0},
        {K::IntOr, 4},
        {K::IntOr, 6},
        {K::IntOr, 0},
        {K::IntOr, 0},
        {K::Screen, 0},
        {K::Screen, 0}}},  // the active screen, then the mask (id 0: none)
      {"Effect_Mosaic",
       {Arg::val(4), Arg::val(2), Arg::val(3), Arg::val(1), Arg::val(-1)},
       {Arg::val(7), Arg::val(5)},
       {{K::Int, 0},
        {K::Screen, 4},
        {K::Int, 0},
        {K::Int, 0},
        {K::IntOr, 0},
        {K::IntOr, 0},
        {K::IntOr, 4},
        {K::IntOr, 6},
        {K::IntOr, 0},
        {K::IntOr, 0},
        {K::Screen, 0},
        {K::Screen, 0}}},  // the active screen, then the mask (id 0: none)
      {"Effect_Motion_Blur_EX",
       {Arg::val(4), Arg::val(20), Arg::val(2)},
       {Arg::val(3), Arg::val(2)},
       {{K::IntOr, 3},
        {K::Screen, 4},
        {K::Screen, 0},
        {K::IntOr, 1},
        {K::IntOr, 0},
        {K::IntOr, 2},
        {K::IntOr, 3},
        {K::Int, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A source of another size than the active screen: its size is passed,
    // and the call is refused for the size mismatch.
    {
      test::Fixture f(7, 5);
      f.add_screen(4, 4, 6);
      std::vector<Arg> args = c.leading;
      args.resize(args.size() + c.sized.size(), Arg::omit());
      if (std::string_view(c.command) == "Effect_Motion_Blur_EX") args.push_back(Arg::val(0));
      EXPECT_EQ(f.call(c.command, args), kSizeMismatch);
      EXPECT_EQ(f.rt.fetches(), c.want);
    }
    // A source of the active screen's size: omitted is the size given.
    std::vector<std::uint32_t> pictures[2];
    for (int explicit_size = 0; explicit_size < 2; ++explicit_size) {
      test::Fixture f(7, 5);
      f.add_screen(4, 7, 5);
      test::Prng rng(31);
      test::random_picture(f.rt, 4, rng, 256);
      std::vector<Arg> args = c.leading;
      for (const Arg& a : c.sized) args.push_back(explicit_size != 0 ? a : Arg::omit());
      if (std::string_view(c.command) == "Effect_Motion_Blur_EX") args.push_back(Arg::val(0));
      ASSERT_EQ(f.call(c.command, args), kDone);
      pictures[explicit_size] = f.rt.picture(0);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_NE(pictures[0], std::vector<std::uint32_t>(pictures[0].size(), 0xFFFFFF)) << "nothing drawn";
  }
}

// A source id that names no screen leaves the constant defaults, and the call
// is refused.
TEST(EffectSizeDefaults, NoSourceKeepsTheConstantDefaults) {
  const Arg none = Arg::omit();
  const struct {
    const char* command;
    std::vector<Arg> args;
  } cases[] = {
      {"Effect_Gaussian", {Arg::val(9)}},
      {"Effect_Mosaic", {Arg::val(9), Arg::val(2), Arg::val(2)}},
      {"Effect_Motion_Blur_EX", {Arg::val(9), none, none, none, none, Arg::val(0)}},
  };
  for (const auto& c : cases) {
    test::Fixture f(7, 5);
    const test::Snapshot before = f.snapshot();
    EXPECT_EQ(f.call(c.command, c.args), kUnsuitable) << c.command;
    EXPECT_EQ(f.snapshot(), before) << c.command;
    for (const FetchRecord& r : f.rt.fetches()) {
      if (r.kind != K::IntOr) continue;
      EXPECT_TRUE(r.value != 7 && r.value != 5) << c.command << ": a size passed without a source";
    }
  }
}

}  // namespace
}  // namespace tessera
