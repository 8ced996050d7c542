// Direct table art: exact text, its edge cases and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <tessera/runtime.hpp>

#include "support/test_support.hpp"
#include "tableart/direct.hpp"

namespace tessera {
namespace {

const std::string kTail = "</table>\r\n</body>\r\n</html>\r\n";

// The command written the straightforward way: every cell formatted with
// snprintf into a scratch text, then appended with strcat.
std::string reference_direct(Runtime& rt, int id, int columns, int rows, int filler, int border) {
  const ScreenRecord& s = *rt.screen(id);
  const char* closing = filler == 1   ? "\"><br></td>\r\n"
                        : filler == 2 ? "\">&nbsp;</td>\r\n"
                        : filler == 3 ? (border != 0 ? "\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
                                                       "summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n"
                                                     : "\"><table cellpadding=\"0\" cellspacing=\"0\" "
                                                       "summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n")
                                      : "\"></td>\r\n";
  std::string out;
  char cell[256];
  const char* open = "\t\t<td bgcolor=\"#";
  const char* span = "\" colspan=\"";
  for (int y = 0; y < rows; ++y) {
    out += "\t<tr>\r\n";
    const uint8_t* row = s.pixels + static_cast<std::ptrdiff_t>(y) * row_stride(s.width);
    auto colour = [&](int x) {
      char t[8];
      std::snprintf(t, sizeof t, "%02x%02x%02x", row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      return std::string(t);
    };
    std::string current = colour(0);
    int run = 1;
    for (int x = 1; x < columns; ++x) {
      const std::string c = colour(x);
      if (c == current) {
        ++run;
        continue;
      }
      if (run == 1)
        std::snprintf(cell, sizeof cell, "%s%s%s", open, current.c_str(), closing);
      else
        std::snprintf(cell, sizeof cell, "%s%s%s%d%s", open, current.c_str(), span, run, closing);
      out += cell;
      current = c;
      run = 1;
    }
    if (run == 1)
      std::snprintf(cell, sizeof cell, "%s%s%s%s", open, current.c_str(), closing, "\t</tr>\r\n");
    else
      std::snprintf(cell, sizeof cell, "%s%s%s%d%s%s", open, current.c_str(), span, run, closing, "\t</tr>\r\n");
    out += cell;
  }
  return out + kTail;
}

// Screens 0 (active) and 3 of w x h, screen 3 filled with fill; parameter
// array p, scratch 512 bytes, output 1 MiB holding "<table>".
struct Fixture : test::Fixture {
  Fixture(int w, int h, uint32_t fill = 0xFFFFFF) : test::Fixture(w, h) {
    add_screen(3, w, h, fill);
    text("tmp", 512);
    text("out", 1 << 20, "<table>");
  }
  int32_t call(std::vector<int32_t> p) {
    int_array("p", std::move(p));
    return test::Fixture::call("Convert_TableArt_Direct", {Arg::var("p"), Arg::var("tmp"), Arg::var("out")});
  }
  std::string added() { return rt.text("out").substr(7); }
};

TEST(ConvertTableArtDirect, WorkedExampleRedRedBlueWithSpaceFiller) {
  Fixture f(3, 1);
  f.rt.set_picture(3, std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x0000FF});
  ASSERT_EQ(f.call({3, 3, 1, 2, 0, 0}), kDone);
  EXPECT_EQ(f.added(),
            "\t<tr>\r\n"
            "\t\t<td bgcolor=\"#ff0000\" colspan=\"2\">&nbsp;</td>\r\n"
            "\t\t<td bgcolor=\"#0000ff\">&nbsp;</td>\r\n"
            "\t</tr>\r\n" +
                kTail);
  EXPECT_EQ(f.rt.text("tmp"), kTail) << "the scratch text ends as the document tail";
}

TEST(ConvertTableArtDirect, CellClosingTextsByFiller) {
  struct Case {
    int filler, border;
    const char* closing;
  };
  const Case cases[] = {
      {1, 0, "\"><br></td>\r\n"},
      {2, 0, "\">&nbsp;</td>\r\n"},
      {3, 1,
       "\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" summary=\"TableArt\"><tr><td></td></tr></table>"
       "</td>\r\n"},
      {3, 0, "\"><table cellpadding=\"0\" cellspacing=\"0\" summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n"},
      {0, 0, "\"></td>\r\n"},
      {4, 1, "\"></td>\r\n"},
      {-1, 0, "\"></td>\r\n"},
      {1, 1, "\"><br></td>\r\n"},
  };
  for (const Case& c : cases) {
    Fixture f(1, 1, 0x0A0B0C);
    ASSERT_EQ(f.call({3, 1, 1, c.filler, c.border, 0}), kDone);
    EXPECT_EQ(f.added(), "\t<tr>\r\n\t\t<td bgcolor=\"#0a0b0c" + std::string(c.closing) + "\t</tr>\r\n" + kTail)
        << "filler " << c.filler << " border " << c.border;
  }
}

TEST(ConvertTableArtDirect, RowsRunsAndMemoryOrder) {
  // Top row red, bottom row blue: the blue row is written first.
  Fixture f(4, 2);
  f.rt.set_picture(3, std::vector<uint32_t>{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000,  //
                                            0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF});
  ASSERT_EQ(f.call({3, 4, 2, 0, 0, 0}), kDone);
  EXPECT_EQ(f.added(),
            "\t<tr>\r\n\t\t<td bgcolor=\"#0000ff\" colspan=\"4\"></td>\r\n\t</tr>\r\n"
            "\t<tr>\r\n\t\t<td bgcolor=\"#ff0000\" colspan=\"4\"></td>\r\n\t</tr>\r\n" +
                kTail);

  // Columns 1: one cell per row, no colspan; a colour that ends one row and
  // starts the next gives two cells.
  Fixture g(3, 2);
  g.rt.set_picture(3, std::vector<uint32_t>{0x000001, 0x000002, 0x000002, 0x000002, 0x000002, 0x000003});
  ASSERT_EQ(g.call({3, 1, 2, 0, 0, 0}), kDone);
  EXPECT_EQ(g.added(),
            "\t<tr>\r\n\t\t<td bgcolor=\"#000002\"></td>\r\n\t</tr>\r\n"
            "\t<tr>\r\n\t\t<td bgcolor=\"#000001\"></td>\r\n\t</tr>\r\n" +
                kTail);
  ASSERT_EQ(g.call({3, 3, 2, 0, 0, 0}), kDone);
  EXPECT_NE(g.added().find("\t\t<td bgcolor=\"#000002\" colspan=\"2\"></td>\r\n\t\t<td bgcolor=\"#000003\"></td>\r\n"
                           "\t</tr>\r\n\t<tr>\r\n\t\t<td bgcolor=\"#000001\"></td>\r\n\t\t<td bgcolor=\"#000002\" "
                           "colspan=\"2\"></td>\r\n"),
            std::string::npos)
      << "runs never cross a row boundary";
}

TEST(ConvertTableArtDirect, RowsZeroOrBelowWriteOnlyTheTail) {
  for (int rows : {0, -3}) {
    Fixture f(2, 2);
    ASSERT_EQ(f.call({3, 999, rows, 0, 0, 0}), kDone) << "columns are not read without rows";
    EXPECT_EQ(f.added(), kTail);
    EXPECT_TRUE(f.rt.messages.empty());
  }
}

TEST(ConvertTableArtDirect, MatchesTheStraightforwardFormOnEveryPadding) {
  test::Prng rng(7);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 4; ++h)
      for (int filler = 0; filler <= 3; ++filler) {
        Fixture f(w, h);
        test::random_picture(f.rt, 3, rng, 3);
        const int columns = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(w)));
        const int rows = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(h)));
        ASSERT_EQ(f.call({3, columns, rows, filler, 1, 0}), kDone);
        ASSERT_EQ(f.added(), reference_direct(f.rt, 3, columns, rows, filler, 1))
            << "w=" << w << " h=" << h << " columns=" << columns << " rows=" << rows << " filler=" << filler;
      }
}

TEST(ConvertTableArtDirect, LongRunAndProgressAfterEachRow) {
  Fixture f(1200, 3, 0x123456);
  f.rt.text("out", 1 << 16);
  const int32_t progress = 0x4242;
  ASSERT_EQ(f.call({3, 1200, 3, 0, 0, progress}), kDone);
  EXPECT_EQ(f.rt.text("out"),
            "\t<tr>\r\n\t\t<td bgcolor=\"#123456\" colspan=\"1200\"></td>\r\n\t</tr>\r\n"
            "\t<tr>\r\n\t\t<td bgcolor=\"#123456\" colspan=\"1200\"></td>\r\n\t</tr>\r\n"
            "\t<tr>\r\n\t\t<td bgcolor=\"#123456\" colspan=\"1200\"></td>\r\n\t</tr>\r\n" +
                kTail);
  ASSERT_EQ(f.rt.messages.size(), 3u);
  for (const MessageRecord& m : f.rt.messages) EXPECT_EQ(m, (MessageRecord{handle_from_script(progress), 0x405, 0, 0}));
  EXPECT_TRUE(f.rt.repaints.empty()) << "the writer never repaints";
}

TEST(ConvertTableArtDirect, ExactCapacitiesAreEnough) {
  // Output: "<table>" + rows + tail + NUL; scratch: the longest cell with the
  // row closing + NUL.
  Fixture f(3, 1);
  f.rt.set_picture(3, std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x0000FF});
  const std::string want = "<table>" + reference_direct(f.rt, 3, 3, 1, 2, 0);
  const std::size_t longest = std::strlen("\t\t<td bgcolor=\"#ff0000\" colspan=\"2\">&nbsp;</td>\r\n");
  f.rt.text("out", want.size() + 1, "<table>");
  f.rt.text("tmp", longest + 1);
  ASSERT_EQ(f.call({3, 3, 1, 2, 0, 0}), kDone);
  EXPECT_EQ(f.rt.text("out"), want);

  f.rt.text("out", want.size(), "<table>");
  EXPECT_EQ(f.call({3, 3, 1, 2, 0, 0}), kSizeMismatch) << "one byte short for the NUL";
  f.rt.text("out", want.size() + 1, "<table>");
  f.rt.text("tmp", longest);
  EXPECT_EQ(f.call({3, 3, 1, 2, 0, 0}), kSizeMismatch) << "scratch one byte short";
}

TEST(ConvertTableArtDirect, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<int32_t> params;
    int32_t want;
  };
  const Case cases[] = {
      {"columns 0", {3, 0, 1, 0, 0, 0}, kSizeMismatch},
      {"columns above the width", {3, 5, 1, 0, 0, 0}, kSizeMismatch},
      {"rows above the height", {3, 4, 4, 0, 0, 0}, kSizeMismatch},
      {"no such screen", {8, 1, 1, 0, 0, 0}, kUnsuitable},
      {"palette screen", {5, 1, 1, 0, 0, 0}, kUnsuitable},
      {"parameter array of five elements", {3, 4, 3, 0, 0}, kSizeMismatch},
  };
  for (const Case& c : cases) {
    Fixture f(4, 3);
    f.rt.add_screen(5, 4, 3).palette_mode = 1;
    const test::Snapshot before = test::snapshot(f.rt, {3}, {"tmp", "out"});
    EXPECT_EQ(f.call(c.params), c.want) << c.what;
    EXPECT_EQ(test::snapshot(f.rt, {3}, {"tmp", "out"}), before) << c.what;
  }

  Fixture f(2, 2);
  auto out = f.rt.bytes("out");
  std::fill(out.begin(), out.end(), 'x');  // no NUL within the capacity
  EXPECT_EQ(f.call({3, 2, 2, 0, 0, 0}), kSizeMismatch) << "output without an end";
}

TEST(ConvertTableArtDirect, UnknownCapacitiesAreTrusted) {
  Fixture f(2, 1, 0x00FF00);
  f.rt.set_capacity_known("out", false);
  f.rt.set_capacity_known("tmp", false);
  ASSERT_EQ(f.call({3, 2, 1, 0, 0, 0}), kDone);
  EXPECT_EQ(f.added(), "\t<tr>\r\n\t\t<td bgcolor=\"#00ff00\" colspan=\"2\"></td>\r\n\t</tr>\r\n" + kTail);
}

TEST(ConvertTableArtDirect, FetchErrorPassesThroughUntouched) {
  Fixture f(2, 2);
  f.rt.int_array("p", {3, 2, 2, 0, 0, 0});
  f.rt.trap_screen_records = true;  // reading a screen member would fault
  const test::Snapshot before = test::snapshot(f.rt, {3}, {"p", "tmp", "out"});
  EXPECT_EQ(f.rt.call("Convert_TableArt_Direct", {Arg::var("p"), Arg::var("tmp"), Arg::var("out").fail(-55)}), -55);
  EXPECT_EQ(f.rt.fetches().back(), (FetchRecord{FetchRecord::Kind::Screen, 3})) << "the screen was looked up";
  EXPECT_EQ(f.rt.call("Convert_TableArt_Direct", {Arg::var("p").fail(-56), Arg::var("tmp"), Arg::var("out")}), -56);
  EXPECT_EQ(f.rt.fetches().back().kind, FetchRecord::Kind::Variable) << "a failed array is not read for its screen id";
  EXPECT_EQ(test::snapshot(f.rt, {3}, {"p", "tmp", "out"}), before);
}

}  // namespace
}  // namespace tessera
