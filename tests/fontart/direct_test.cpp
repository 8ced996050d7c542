// Direct font art: exact text on tiny pictures, the colour modes on the fly,
// the colour count, progress, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "colortext/colortext.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

constexpr uint32_t gray(int v) { return static_cast<uint32_t>(v) * 0x010101u; }

// Screens 0 (active) and 3 of w x h, screen 3 filled with fill; scratch
// "tmp", output "out" holding "<p>", quote "q".
struct Fixture : test::Fixture {
  Fixture(int w, int h, uint32_t fill = 0xFFFFFF, const std::string& quote = "\"") : test::Fixture(w, h) {
    add_screen(3, w, h, fill);
    text("tmp", 512);
    text("out", 1 << 20, "<p>");
    text("q", 16, quote);
  }
  int32_t call(std::vector<int32_t> p) {
    int_array("p", std::move(p));
    return test::Fixture::call("Convert_FontArt_Direct",
                               {Arg::var("p"), Arg::var("tmp"), Arg::var("out"), Arg::var("q")});
  }
  std::string added() { return rt.text("out").substr(3); }
};

// The writer done the straightforward way from colours already reduced (walk
// order: row 0 first): every piece formatted with snprintf in the formats of
// the command, names through the shared name lookup.
std::string reference_text(const std::vector<std::vector<uint32_t>>& rows, const std::string& q, int name_mode,
                           bool no_hash) {
  std::string out;
  char piece[512];
  auto colour = [&](uint32_t rgb, std::string& prefix) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
    char pre[2] = {'#', '\0'};
    if (no_hash) pre[0] = '\0';
    if (name_mode != 0) colortext::name_lookup(name_mode, text, pre);
    prefix = std::string(pre);
    return std::string(text);
  };
  const std::string open = "<font color=" + q;
  const std::string end = q + ">";
  uint32_t previous = 0;
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const uint32_t c = rows[y][x];
      std::string prefix;
      if (y == 0 && x == 0) {
        const std::string t = colour(c, prefix);
        std::snprintf(piece, sizeof piece, "<span class=%sfont-art%s>%s%s%s%s%s", q.c_str(), q.c_str(), open.c_str(),
                      prefix.c_str(), t.c_str(), end.c_str(), "W");
      } else if (x > 0) {
        if (c == previous) {
          std::snprintf(piece, sizeof piece, "W");
        } else {
          const std::string t = colour(c, prefix);
          std::snprintf(piece, sizeof piece, "%s%s%s%s%s%s", "</font>", open.c_str(), prefix.c_str(), t.c_str(),
                        end.c_str(), "W");
        }
      } else if (c == previous) {
        std::snprintf(piece, sizeof piece, "%s%s", "<br>\r\n", "W");
      } else {
        const std::string t = colour(c, prefix);
        std::snprintf(piece, sizeof piece, "%s%s%s%s%s%s%s", "</font>", "<br>\r\n", open.c_str(), prefix.c_str(),
                      t.c_str(), end.c_str(), "W");
      }
      out += piece;
      previous = c;
    }
  return out;
}

TEST(ConvertFontArtDirect, TinyPicturesExactText) {
  struct Case {
    const char* what;
    int w, h;
    std::vector<uint32_t> picture;  // top row first
    std::vector<int32_t> params;
    std::string quote, want;
    int32_t status;
  };
  const Case cases[] = {
      {"one colour: one tag, a line break between rows, no closing text",
       2,
       2,
       std::vector<uint32_t>(4, 0xFFFFFF),
       {3, 2, 2, 0, 0, 0, 0, 0},
       "\"",
       "<span class=\"font-art\"><font color=\"#ffffff\">WW<br>\r\nWW",
       -1},
      {"bottom row first; a colour change at a row start",
       2,
       2,
       {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF},
       {3, 2, 2, 0, 0, 0, 0, 0},
       "\"",
       "<span class=\"font-art\"><font color=\"#0000ff\">WW</font><br>\r\n<font color=\"#ff0000\">WW",
       -2},
      {"runs inside a row, empty quote",
       3,
       1,
       {0xFF0000, 0xFF0000, 0x0000FF},
       {3, 3, 1, 0, 0, 0, 0, 0},
       "",
       "<span class=font-art><font color=#ff0000>WW</font><font color=#0000ff>W",
       -2},
      {"a row may start with the colour that ended the row before",
       2,
       2,
       {0x000002, 0x000001, 0x000001, 0x000002},
       {3, 2, 2, 0, 0, 0, 0, 0},
       "'",
       "<span class='font-art'><font color='#000001'>W</font><font color='#000002'>W<br>\r\nW</font><font "
       "color='#000001'>W",
       -2},
      {"no-hash flag",
       1,
       1,
       {0x0A0B0C},
       {3, 1, 1, 0, 0, 0, 1, 0},
       "\"",
       "<span class=\"font-art\"><font color=\"0a0b0c\">W",
       -1},
      {"names drop the prefix, whatever the no-hash flag",
       2,
       1,
       {0xFFFFFF, 0x00FFFF},
       {3, 2, 1, 0, 0, 1, 0, 0},
       "\"",
       "<span class=\"font-art\"><font color=\"white\">W</font><font color=\"aqua\">W",
       -2},
      {"name mode 2: cyan",
       2,
       1,
       {0x00FFFF, 0xD2B48C},
       {3, 2, 1, 0, 0, 2, 1, 0},
       "\"",
       "<span class=\"font-art\"><font color=\"cyan\">W</font><font color=\"tan\">W",
       -2},
      {"a colour without a name keeps its digits",
       1,
       1,
       {0xFF00FF},
       {3, 1, 1, 0, 0, 2, 0, 0},
       "\"",
       "<span class=\"font-art\"><font color=\"#ff00ff\">W",
       -1},
      {"columns and rows from the left and the bottom",
       3,
       3,
       {0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000006, 0x000007, 0x000008, 0x000009},
       {3, 2, 2, 0, 0, 0, 0, 0},
       "",
       "<span class=font-art><font color=#000007>W</font><font color=#000008>W</font><br>\r\n<font "
       "color=#000004>W</font><font color=#000005>W",
       -4},
      {"columns <= 1: one pixel per row",
       3,
       2,
       {0x000001, 0x000002, 0x000003, 0x000001, 0x000005, 0x000006},
       {3, -4, 2, 0, 0, 0, 0, 0},
       "",
       "<span class=font-art><font color=#000001>W<br>\r\nW",
       -1},
      {"rows <= 1: exactly the first row",
       2,
       3,
       {0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000005},
       {3, 2, -1, 0, 0, 0, 0, 0},
       "",
       "<span class=font-art><font color=#000005>WW",
       -1},
      {"reduction mode 0 ignores the spread",
       2,
       1,
       {0x010203, 0x010204},
       {3, 2, 1, 0, 2, 0, 0, 0},
       "",
       "<span class=font-art><font color=#010203>W</font><font color=#010204>W",
       -2},
  };
  for (const Case& c : cases) {
    Fixture f(c.w, c.h, 0xFFFFFF, c.quote);
    f.rt.set_picture(3, c.picture);
    EXPECT_EQ(f.call(c.params), c.status) << c.what;
    EXPECT_EQ(f.added(), c.want) << c.what;
  }
}

TEST(ConvertFontArtDirect, ColourModesOnTheFly) {
  struct Case {
    int mode, spread;
    std::vector<uint32_t> picture;  // one row
    std::string want;
  };
  const Case cases[] = {
      {13, 0, {0x7F8000}, "<font color=#00ff00>W"},
      {1, 0, {0x0809FF}, "<font color=#0011ff>W"},
      {6, 0, {0x0003FF}, "<font color=#0003ff>W"},
      {216, 0, {0x6480C8}, "<font color=#6666cc>W"},
      {7, 0, {0x648000}, "<font color=#5e7a00>W"},
      // Diffusion along the walk: flat 128 in mode 13 gives 255, then 128 - 56 = 72 gives 0.
      {13,
       2,
       {gray(128), gray(128), gray(128)},
       "<font color=#ffffff>W</font><font color=#000000>W</font><font color=#ffffff>W"},
      // Diffusion in modes 1 and 216 cuts down to a step.
      {1,
       2,
       {gray(100), gray(100), gray(100), gray(100)},
       "<font color=#555555>W</font><font color=#666666>W</font><font color=#555555>W</font><font "
       "color=#666666>W"},
  };
  for (const Case& c : cases) {
    Fixture f(static_cast<int>(c.picture.size()), 1);
    f.rt.set_picture(3, c.picture);
    f.rt.text("q", 16, "");
    f.call({3, static_cast<int32_t>(c.picture.size()), 1, c.mode, c.spread, 0, 0, 0});
    EXPECT_EQ(f.added(), "<span class=font-art>" + c.want) << "mode " << c.mode << " spread " << c.spread;
  }
}

TEST(ConvertFontArtDirect, OrderedDitherIndexCountsWalkRowsFromTheBottom) {
  // Flat 100 in mode 1: phase 0 (k = 0) gives 85, every other phase 102. The
  // bottom row is walk row 0.
  Fixture f(4, 3, gray(100), "");
  ASSERT_EQ(f.call({3, 4, 3, 1, 1, 0, 0, 0}), -2);
  EXPECT_EQ(f.added(),
            "<span class=font-art><font color=#555555>W</font><font color=#666666>WWW"
            "<br>\r\nWWWW"
            "<br>\r\nWW</font><font color=#555555>W</font><font color=#666666>W");
}

// Colour reduction is the oracle for the colours: the picture flipped
// upside down makes its dither rows count from the bottom as the walk does.
TEST(ConvertFontArtDirect, MatchesTheStraightforwardFormOverModesAndSizes) {
  test::Prng rng(5);
  const int modes[] = {0, 1, 216, 13, 12, 4, 3, 7};
  for (int w = 1; w <= 7; w += 3)
    for (int h = 1; h <= 5; h += 2)
      for (int mode : modes)
        for (int spread : {0, 1, 2}) {
          Fixture f(w, h, 0xFFFFFF, "\"");
          test::random_picture(f.rt, 3, rng, 0);
          const int columns = static_cast<int>(rng.below(static_cast<uint32_t>(w + 3))) - 2;  // -2 .. w
          const int rows = static_cast<int>(rng.below(static_cast<uint32_t>(h + 3))) - 2;     // -2 .. h
          const int name_mode = static_cast<int>(rng.below(3));
          const bool no_hash = rng.below(2) == 1;

          // Reduced colours, walk order.
          const int wc = std::max(columns, 1), wr = std::max(rows, 1);
          std::vector<std::vector<uint32_t>> walk(static_cast<std::size_t>(wr));
          const std::vector<uint32_t> pic = f.rt.picture(3);
          if (mode == 0) {
            for (int y = 0; y < wr; ++y)
              for (int x = 0; x < wc; ++x) walk[y].push_back(pic[static_cast<std::size_t>((h - 1 - y) * w + x)]);
          } else {
            Runtime oracle;
            oracle.add_screen(1, spread == 2 ? wc : w, spread == 2 ? wr : h);
            oracle.add_screen(3, spread == 2 ? wc : w, spread == 2 ? wr : h);
            oracle.set_active(1);
            // Diffusion depends on the walked part only and runs in memory
            // order in both; the dither index needs the flipped picture.
            for (int y = 0; y < (spread == 2 ? wr : h); ++y)
              for (int x = 0; x < (spread == 2 ? wc : w); ++x) {
                const int from_top = spread == 2 ? h - wr + y : h - 1 - y;
                oracle.set_pixel(3, x, y, pic[static_cast<std::size_t>(from_top * w + x)]);
              }
            oracle.int_array("map", static_cast<std::size_t>(w * h), 0);
            ASSERT_EQ(oracle.call("Get_Color", {Arg::val(3), Arg::val(mode), Arg::val(spread), Arg::var("map")}),
                      kDone);
            const int oh = spread == 2 ? wr : h;
            for (int y = 0; y < wr; ++y)
              for (int x = 0; x < wc; ++x) walk[y].push_back(oracle.pixel(1, x, spread == 2 ? oh - 1 - y : y));
          }
          std::vector<uint32_t> all;
          for (const auto& r : walk) all.insert(all.end(), r.begin(), r.end());
          std::sort(all.begin(), all.end());
          const auto distinct = std::unique(all.begin(), all.end()) - all.begin();

          const int32_t status = f.call({3, columns, rows, mode, spread, name_mode, no_hash ? 1 : 0, 0});
          const std::string what = "w=" + std::to_string(w) + " h=" + std::to_string(h) + " mode " +
                                   std::to_string(mode) + " spread " + std::to_string(spread) + " columns " +
                                   std::to_string(columns) + " rows " + std::to_string(rows);
          ASSERT_EQ(f.added(), reference_text(walk, "\"", name_mode, no_hash)) << what;
          EXPECT_EQ(status, -distinct) << what;
        }
}

TEST(ConvertFontArtDirect, UnknownReductionModeWritesNothingButSendsTheFinalStep) {
  for (int mode : {14, 256, -1})
    for (int spread : {0, 2}) {
      Fixture f(3, 3);
      const test::Snapshot before = test::snapshot(f.rt, {3}, {"tmp", "out", "q"});
      EXPECT_EQ(f.call({3, 3, 3, mode, spread, 0, 0, 0x77}), 0) << mode;
      EXPECT_EQ(test::snapshot(f.rt, {3}, {"tmp", "out", "q"}), before) << mode;
      ASSERT_EQ(f.rt.messages.size(), 1u) << mode;
      EXPECT_EQ(f.rt.messages[0], (MessageRecord{handle_from_script(0x77), 0x405, 0, 0}));
    }
}

TEST(ConvertFontArtDirect, ProgressAtEveryFurtherRowStartAndAtTheEnd) {
  Fixture f(2, 3, 0x123456);
  std::vector<std::size_t> lengths;  // output length when each step is sent
  f.rt.on_message = [&](const MessageRecord&) { lengths.push_back(f.rt.text("out").size()); };
  const std::string head = "<p><span class=\"font-art\"><font color=\"#123456\">WW";
  ASSERT_EQ(f.call({3, 2, 3, 0, 0, 0, 0, 0x66}), -1);
  const std::string row = "<br>\r\nW";
  EXPECT_EQ(lengths, (std::vector<std::size_t>{head.size() + row.size(), head.size() + 2 * row.size() + 1,
                                               head.size() + 2 * (row.size() + 1)}));
  for (const MessageRecord& m : f.rt.messages) EXPECT_EQ(m, (MessageRecord{handle_from_script(0x66), 0x405, 0, 0}));
  EXPECT_TRUE(f.rt.repaints.empty()) << "the writer never repaints";
}

TEST(ConvertFontArtDirect, ExactCapacitiesAreEnough) {
  // Output: the text + NUL; scratch: the longest piece (the first, with the
  // span opening) + NUL.
  Fixture f(3, 1);
  f.rt.set_picture(3, std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x0000FF});
  const std::string want = "<p><span class=\"font-art\"><font color=\"#ff0000\">WW</font><font color=\"#0000ff\">W";
  const std::size_t longest = std::strlen("<span class=\"font-art\"><font color=\"#ff0000\">W");
  const std::vector<int32_t> p = {3, 3, 1, 0, 0, 0, 0, 0};
  f.rt.text("out", want.size() + 1, "<p>");
  f.rt.text("tmp", longest + 1);
  ASSERT_EQ(f.call(p), -2);
  EXPECT_EQ(f.rt.text("out"), want);

  for (int diffusion : {0, 2}) {
    std::vector<int32_t> q = p;
    q[3] = diffusion == 0 ? 0 : 1;
    q[4] = diffusion;
    f.rt.text("out", want.size(), "<p>");
    f.rt.text("tmp", longest + 1);
    const test::Snapshot before = test::snapshot(f.rt, {3}, {"tmp", "out"});
    EXPECT_EQ(f.call(q), 0) << "one byte short for the NUL";
    EXPECT_EQ(test::snapshot(f.rt, {3}, {"tmp", "out"}), before);
    f.rt.text("out", want.size() + 1, "<p>");
    f.rt.text("tmp", longest);
    EXPECT_EQ(f.call(q), 0) << "scratch one byte short";
    EXPECT_TRUE(f.rt.messages.empty()) << "a refusal sends no progress step";
  }

  // With diffusion the counting pass and the writing pass see the same errors.
  Fixture g(5, 3, gray(128));
  g.rt.set_capacity_known("out", false);
  g.rt.set_capacity_known("tmp", false);
  ASSERT_EQ(g.call({3, 5, 3, 13, 2, 0, 0, 0}), -2);
  const std::string unchecked = g.rt.text("out");
  g.rt.text("out", unchecked.size() + 1, "<p>");
  ASSERT_EQ(g.call({3, 5, 3, 13, 2, 0, 0, 0}), -2);
  EXPECT_EQ(g.rt.text("out"), unchecked);
}

TEST(ConvertFontArtDirect, RefusalsReturnZeroAndWriteNothing) {
  struct Case {
    const char* what;
    std::vector<int32_t> params;
  };
  const Case cases[] = {
      {"columns above the width", {3, 5, 1, 0, 0, 0, 0, 0}},
      {"rows above the height", {3, 4, 4, 0, 0, 0, 0, 0}},
      {"palette screen", {5, 1, 1, 0, 0, 0, 0, 0}},
      {"no such screen", {8, 1, 1, 0, 0, 0, 0, 0}},
      {"parameter array of seven elements", {3, 4, 3, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Fixture f(4, 3);
    f.rt.add_screen(5, 4, 3).palette_mode = 1;
    const test::Snapshot before = test::snapshot(f.rt, {3}, {"tmp", "out", "q"});
    EXPECT_EQ(f.call(c.params), 0) << c.what;
    EXPECT_EQ(test::snapshot(f.rt, {3}, {"tmp", "out", "q"}), before) << c.what;
    EXPECT_TRUE(f.rt.messages.empty()) << c.what;
  }

  for (const char* name : {"out", "q"}) {
    Fixture f(2, 2);
    auto bytes = f.rt.bytes(name);
    std::fill(bytes.begin(), bytes.end(), 'x');  // no NUL within the capacity
    const test::Snapshot before = test::snapshot(f.rt, {3}, {"tmp", "out", "q"});
    EXPECT_EQ(f.call({3, 2, 2, 0, 0, 0, 0, 0}), 0) << name << " without an end";
    EXPECT_EQ(test::snapshot(f.rt, {3}, {"tmp", "out", "q"}), before) << name;
  }

  Fixture f(2, 2);
  f.rt.int_array("p", {3, 2, 2, 0, 0, 0, 0, 0});
  f.rt.trap_screen_records = true;  // reading a screen member would fault
  const test::Snapshot before = test::snapshot(f.rt, {3}, {"p", "tmp", "out", "q"});
  EXPECT_EQ(
      f.rt.call("Convert_FontArt_Direct", {Arg::var("p"), Arg::var("tmp"), Arg::var("out"), Arg::var("q").fail(-58)}),
      -58);
  EXPECT_EQ(f.rt.fetches().back(), (FetchRecord{FetchRecord::Kind::Screen, 3})) << "the screen was looked up";
  EXPECT_EQ(
      f.rt.call("Convert_FontArt_Direct", {Arg::var("p").fail(-59), Arg::var("tmp"), Arg::var("out"), Arg::var("q")}),
      -59);
  EXPECT_EQ(f.rt.fetches().back().kind, FetchRecord::Kind::Variable) << "a failed array is not read for its screen id";
  EXPECT_EQ(test::snapshot(f.rt, {3}, {"p", "tmp", "out", "q"}), before);
}

TEST(ConvertFontArtDirect, AllocationFailureReturnsZeroWithNothingWritten) {
  for (int spread : {0, 2}) {
    const std::string what = "spread " + std::to_string(spread);
    const long allocations = test::allocation_failure_loop(
        [&](long n) {
          Fixture f(4, 3);
          test::Prng rng(13);
          test::random_picture(f.rt, 3, rng, 4);
          const test::Snapshot before = test::snapshot(f.rt, {3}, {"tmp", "out", "q"});
          FailNthAlloc fault(n);
          const int32_t status = f.call({3, 4, 3, 216, spread, 0, 0, 9});
          if (!fault.fired()) {
            EXPECT_LT(status, 0);
            return false;
          }
          EXPECT_EQ(status, 0) << "allocation " << n;
          EXPECT_EQ(test::snapshot(f.rt, {3}, {"tmp", "out", "q"}), before) << "allocation " << n;
          EXPECT_TRUE(f.rt.messages.empty()) << "allocation " << n;
          return true;
        },
        what);
    EXPECT_EQ(allocations, spread == 2 ? 4 : 1) << "error rows per channel, then the colour set";
  }
}

}  // namespace
}  // namespace tessera
