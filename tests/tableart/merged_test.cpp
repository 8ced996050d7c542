// Merged-cell table art: the exact text of every plan, layout and colour form,
// the refusals, the Escape abort and the allocation failure.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/parallel.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"
#include "tableart/merged.hpp"

namespace tessera {
namespace {

// The 24 variables in fetch order.
const std::vector<std::string> kVars = {"p",   "c",   "acs", "ars", "brs", "bcs", "h",   "v",
                                        "idx", "cso", "rso", "ccs", "crs", "drs", "dcs", "ranks",
                                        "cnt", "tmp", "out", "pre", "tag", "q",   "dig", "let"};
const std::string kTail = "</table>\r\n</body>\r\n</html>\r\n";
const std::string kDigits37 = "0123456789abcdefghijklmnopqrstuvwxyz-";
const std::string kLetters27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_";

std::string byte_alphabet(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(0x21 + i);
  return s;
}

// Parameter array elements used by name.
enum : std::size_t {
  W,
  H,
  kPlan,
  kPage,
  kNames,
  kNoHash,
  kClass,
  kFiller,
  kOmit,
  kWidthOn,
  kCellW,
  kHeightOn,
  kCellH,
  kCorrected,
  kPadGiven,
  kPad,
  kSpaceGiven,
  kSpace,
  kBorder,
  kC1,
  kC2,
  kC3,
  kFullRow,
  kFullCol,
  kThreshold,
  kLayout,
  kAbort,
  kProgress
};

// W x H maps (every span map all 1, every cell 0x112233), parameters for
// layout 0, no sizes, no classes, quote text a double quote, cell tag "td".
struct TableArt : test::Fixture {
  int w, h;
  std::vector<int32_t> p;

  TableArt(int w_, int h_) : test::Fixture(1, 1), w(w_), h(h_), p(28, 0) {
    p[W] = w;
    p[H] = h;
    p[kAbort] = -1;
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    int_array("c", std::vector<int32_t>(cells, 0x112233));
    for (const char* m : {"acs", "ars", "brs", "bcs", "h", "v", "cso", "rso", "ccs", "crs", "drs", "dcs"})
      int_array(m, std::vector<int32_t>(cells, 1));
    int_array("idx", std::vector<int32_t>(cells, 0));
    int_array("ranks", {0});
    int_array("cnt", {1});
    text("tmp", 4096);
    text("out", 1 << 16, "<table>");
    text("pre", 64);
    text("tag", 64, "td");
    text("q", 64, "\"");
    text("dig", 128, kDigits37);
    text("let", 128, kLetters27);
    int_array("p", p);
  }
  // A map from its rows, top row first.
  void map(const std::string& name, const std::vector<std::vector<int32_t>>& rows) {
    int_array(name, test::from_rows(rows));
  }
  // A text variable of n bytes that holds no NUL.
  void unterminated(const std::string& name, std::size_t n) { test::unterminated_text(rt, name, n); }
  int32_t call() {
    rt.int_array("p", p);
    std::vector<Arg> args;
    for (const std::string& v : kVars) args.push_back(Arg::var(v));
    return test::Fixture::call("Convert_TableArt", args);
  }
  std::string added() { return rt.text("out").substr(7); }
};

TEST(ConvertTableArt, ThreePixelRowInEveryLayout) {
  // Red, red, blue with the run map 2, 0, 1; filler 2.
  const std::string red = " colspan=\"2\" bgcolor=\"#ff0000\">&nbsp;";
  const std::string blue = " bgcolor=\"#0000ff\">&nbsp;";
  struct Case {
    int layout, omit;
    std::string want;
  };
  const Case cases[] = {
      {2, 0, "\t<tr>\r\n\t\t<td" + red + "</td>\r\n\t\t<td" + blue + "</td>\r\n\t</tr>\r\n" + kTail},
      {0, 0, "<tr><td" + red + "</td><td" + blue + "</td></tr>\r\n" + kTail},
      {1, 0, "<tr><td" + red + "</td><td" + blue + "</td></tr></table></body></html>"},
      {3, 0, "<tr><td" + red + "</td><td" + blue + "</td></tr></table>\r\n</body>\r\n</html>\r\n"},
      {5, 0, "<tr><td" + red + "</td><td" + blue + "</td></tr>\r\n" + kTail},
      {-1, 0, "<tr><td" + red + "</td><td" + blue + "</td></tr>\r\n" + kTail},
      // End tags omitted: no cell or row end tags, no body and html closing.
      {0, 1, "<tr><td" + red + "<td" + blue + "\r\n</table>\r\n"},
      {1, 1, "<tr><td" + red + "<td" + blue + "</table>"},
      {2, 1, "<tr>\r\n<td" + red + "\r\n<td" + blue + "\r\n</table>\r\n"},
      {3, 1, "<tr><td" + red + "<td" + blue + "</table>\r\n"},
      {7, 1, "<tr><td" + red + "<td" + blue + "\r\n</table>\r\n"},
  };
  for (const Case& c : cases) {
    TableArt t(3, 1);
    t.map("c", {{0xFF0000, 0xFF0000, 0x0000FF}});
    t.map("h", {{2, 0, 1}});
    t.p[kPlan] = 1;
    t.p[kFiller] = 2;
    t.p[kLayout] = c.layout;
    t.p[kOmit] = c.omit;
    ASSERT_EQ(t.call(), kDone) << "layout " << c.layout;
    EXPECT_EQ(t.added(), c.want) << "layout " << c.layout << " omit " << c.omit;
  }
}

TEST(ConvertTableArt, EveryPlanReadsItsOwnMaps) {
  // 3 x 2 cells of one colour; every map the plan does not read is all 0,
  // so reading a wrong one would cover every cell. Cell width 4, height 5;
  // full row 1, full column 2.
  const auto cell = [](const std::string& attrs) { return "<td" + attrs + " bgcolor=\"#112233\"></td>"; };
  const auto row = [](const std::string& cells) { return "<tr>" + cells + "</tr>\r\n"; };
  struct Case {
    int plan;
    std::vector<std::pair<std::string, std::vector<std::vector<int32_t>>>> maps;
    std::string want;
  };
  const std::string wh = " width=\"4\" height=\"5\"";
  const Case cases[] = {
      {0, {}, row(cell(wh) + cell(wh) + cell(wh)) + row(cell(wh) + cell(wh) + cell(wh))},
      {5, {}, row(cell(wh) + cell(wh) + cell(wh)) + row(cell(wh) + cell(wh) + cell(wh))},
      {1,
       {{"h", {{2, 0, 1}, {1, 1, 1}}}},
       row(cell(" colspan=\"2\" width=\"8\" height=\"5\"") + cell(wh)) + row(cell(wh) + cell(wh) + cell(wh))},
      {2,
       {{"v", {{2, 1, 2}, {0, 1, 0}}}},
       row(cell(" rowspan=\"2\" width=\"4\" height=\"10\"") + cell(wh) +
           cell(" rowspan=\"2\" width=\"4\" height=\"10\"")) +
           row(cell(wh))},
      {3,
       {{"acs", {{3, 0, 0}, {0, 0, 0}}}, {"ars", {{2, 1, 1}, {1, 1, 1}}}},
       row(cell(" colspan=\"3\" rowspan=\"2\" width=\"12\" height=\"10\"")) + row("")},
      {4,
       {{"brs", {{2, 0, 0}, {0, 0, 0}}}, {"bcs", {{3, 1, 1}, {1, 1, 1}}}},
       row(cell(" colspan=\"3\" rowspan=\"2\" width=\"12\" height=\"10\"")) + row("")},
      // Plans 6 to 9: widths only on the full row, heights only on the full column.
      {6,
       {{"cso", {{3, 0, 0}, {1, 1, 1}}}},
       row(cell(" colspan=\"3\" height=\"5\"")) + row(cell(wh) + cell(wh) + cell(wh))},
      {7,
       {{"rso", {{2, 2, 1}, {0, 0, 1}}}},
       row(cell(" rowspan=\"2\" width=\"4\"") + cell(" rowspan=\"2\" width=\"4\"") + cell(wh)) + row(cell(wh))},
      {8,
       {{"ccs", {{2, 0, 1}, {1, 1, 1}}}, {"crs", {{1, 1, 1}, {1, 1, 1}}}},
       row(cell(" colspan=\"2\"") + cell(" height=\"5\"")) +
           row(cell(" width=\"4\"") + cell(" width=\"4\"") + cell(wh))},
      {9,
       {{"drs", {{2, 0, 1}, {0, 0, 1}}}, {"dcs", {{2, 1, 1}, {1, 1, 1}}}},
       row(cell(" colspan=\"2\" rowspan=\"2\"") + cell(" height=\"5\"")) + row(cell(wh))},
  };
  for (const Case& c : cases) {
    TableArt t(3, 2);
    for (const char* m : {"acs", "ars", "brs", "bcs", "h", "v", "cso", "rso", "ccs", "crs", "drs", "dcs"})
      t.rt.int_array(m, 6, 0);
    for (const auto& [name, rows] : c.maps) t.map(name, rows);
    t.p[kPlan] = c.plan;
    t.p[kWidthOn] = 1;
    t.p[kCellW] = 4;
    t.p[kHeightOn] = 1;
    t.p[kCellH] = 5;
    t.p[kFullRow] = 1;
    t.p[kFullCol] = 2;
    ASSERT_EQ(t.call(), kDone) << "plan " << c.plan;
    EXPECT_EQ(t.added(), c.want + kTail) << "plan " << c.plan;
  }
}

TEST(ConvertTableArt, SizeAttributes) {
  // One cell of colspan 3 and one single cell (plan 1), cell width 10, height 7.
  struct Case {
    const char* what;
    int width_on, height_on, corrected, pad_given, pad, space_given, space, b, c1, c2, c3;
    std::string want;  // the attributes of the two cells
  };
  const Case cases[] = {
      {"plain", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, " width=\"30\" height=\"7\"| width=\"10\" height=\"7\""},
      {"switch 2 writes none", 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, "|"},
      {"widths only", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, " width=\"30\"| width=\"10\""},
      {"corrected, padding 1 and spacing 2 by default, Z 0", 1, 1, 1, 0, 9, 0, 9, 0, 0, 0, 0,
       " width=\"40\" height=\"9\"| width=\"12\" height=\"9\""},
      {"corrected, padding and spacing given as 0", 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0,
       " width=\"30\" height=\"7\"| width=\"10\" height=\"7\""},
      {"Z 2 from c2 >= 2", 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, " width=\"46\"| width=\"14\""},
      {"Z 0 from c2 <= 1", 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, " width=\"40\"| width=\"12\""},
      {"Z 2 from c3 = 3", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, " width=\"46\"| width=\"14\""},
      {"Z 0 from c3 = 5", 1, 0, 1, 0, 0, 0, 0, 0, 0, 9, 5, " width=\"40\"| width=\"12\""},
      {"Z 0 from a border and c1 = 0", 1, 0, 1, 0, 0, 0, 0, 1, 0, 9, 3, " width=\"40\"| width=\"12\""},
      {"Z 1 from border 2", 1, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, " width=\"43\"| width=\"13\""},
      {"Z 0 from border 2 and c3 = 1", 1, 0, 1, 0, 0, 0, 0, 2, 1, 0, 1, " width=\"40\"| width=\"12\""},
      {"Z 2 from border 1", 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, " width=\"46\"| width=\"14\""},
      {"Z 0 from border 1 and c3 = 1", 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, " width=\"40\"| width=\"12\""},
      {"negative spacing", 1, 0, 1, 1, 0, 1, -20, 0, 0, 0, 0, " width=\"-10\"| width=\"10\""},
  };
  for (const Case& c : cases) {
    TableArt t(4, 1);
    t.map("h", {{3, 0, 0, 1}});
    t.p[kPlan] = 1;
    t.p[kWidthOn] = c.width_on;
    t.p[kCellW] = 10;
    t.p[kHeightOn] = c.height_on;
    t.p[kCellH] = 7;
    t.p[kCorrected] = c.corrected;
    t.p[kPadGiven] = c.pad_given;
    t.p[kPad] = c.pad;
    t.p[kSpaceGiven] = c.space_given;
    t.p[kSpace] = c.space;
    t.p[kBorder] = c.b;
    t.p[kC1] = c.c1;
    t.p[kC2] = c.c2;
    t.p[kC3] = c.c3;
    ASSERT_EQ(t.call(), kDone) << c.what;
    const std::size_t bar = c.want.find('|');
    EXPECT_EQ(t.added(), "<tr><td colspan=\"3\"" + c.want.substr(0, bar) + " bgcolor=\"#112233\"></td><td" +
                             c.want.substr(bar + 1) + " bgcolor=\"#112233\"></td></tr>\r\n" + kTail)
        << c.what;
  }
}

TEST(ConvertTableArt, ColourAttributes) {
  struct Case {
    const char* what;
    int32_t colour, page, names, no_hash;
    std::string attr;
  };
  const Case cases[] = {
      {"white with names", 0xFFFFFF, 0, 1, 0, " bgcolor=\"white\""},
      {"white without names", 0xFFFFFF, 0, 0, 0, " bgcolor=\"#ffffff\""},
      {"no hash", 0xFFFFFF, 0, 0, 1, " bgcolor=\"ffffff\""},
      {"no shorthand in table art", 0x112233, 0, 1, 0, " bgcolor=\"#112233\""},
      {"basic table", 0x00FFFF, 0, 1, 0, " bgcolor=\"aqua\""},
      {"full table", 0x00FFFF, 0, 2, 0, " bgcolor=\"cyan\""},
      {"gold only in the full table", 0xFFD700, 0, 1, 0, " bgcolor=\"#ffd700\""},
      {"page colour", 0x123456, 0x123456, 1, 0, ""},
      {"black is the default page colour", 0, 0, 1, 0, ""},
      {"high bits: not the page colour, digits of the low bytes", 0x01FFFFFF, 0xFFFFFF, 0, 0, " bgcolor=\"#ffffff\""},
  };
  for (const Case& c : cases) {
    TableArt t(1, 1);
    t.rt.int_array("c", {c.colour});
    t.p[kPage] = c.page;
    t.p[kNames] = c.names;
    t.p[kNoHash] = c.no_hash;
    ASSERT_EQ(t.call(), kDone) << c.what;
    EXPECT_EQ(t.added(), "<tr><td" + c.attr + "></td></tr>\r\n" + kTail) << c.what;
  }
}

TEST(ConvertTableArt, ClassNamesOfBothModes) {
  // Five cells with colour indexes 0..4 whose ranks are 0, 26, 27, 988, 989.
  struct Case {
    int mode;
    std::string digits, letters;
    std::vector<std::vector<int>> names;  // letter index, then digit indexes
  };
  const Case cases[] = {
      {1, kDigits37, kLetters27, {{0}, {26}, {1, 0}, {26, 36}, {1, 0, 0}}},
      {2, byte_alphabet(101), byte_alphabet(90), {{0}, {26}, {27}, {9, 90}, {9, 91}}},
      {-7, byte_alphabet(101), byte_alphabet(90), {{0}, {26}, {27}, {9, 90}, {9, 91}}},
  };
  for (const Case& c : cases) {
    TableArt t(5, 1);
    t.map("c", {{1, 2, 3, 4, 5}});
    t.map("idx", {{0, 1, 2, 3, 4}});
    t.rt.int_array("ranks", {0, 26, 27, 988, 989});
    t.rt.int_array("cnt", {1, 1, 1, 1, 1});
    t.rt.text("dig", 128, c.digits);
    t.rt.text("let", 128, c.letters);
    t.p[kClass] = c.mode;
    t.p[kThreshold] = 1;
    ASSERT_EQ(t.call(), kDone) << "mode " << c.mode;
    std::string want = "<tr>";
    for (const std::vector<int>& n : c.names) {
      std::string name(1, c.letters[static_cast<std::size_t>(n[0])]);
      for (std::size_t i = 1; i < n.size(); ++i) name += c.digits[static_cast<std::size_t>(n[i])];
      want += "<td class=\"" + name + "\"></td>";
    }
    EXPECT_EQ(t.added(), want + "</tr>\r\n" + kTail) << "mode " << c.mode;
  }
}

TEST(ConvertTableArt, ClassThresholdAndPageColour) {
  // Counts 5, 1: threshold 2 gives the first colour a class only; threshold
  // 6 gives none. The page colour cell gets neither.
  for (int32_t threshold : {2, 6}) {
    TableArt t(3, 1);
    t.map("c", {{0x0000FF, 0x00FF00, 0}});
    t.map("idx", {{0, 1, 1}});
    t.rt.int_array("ranks", {3, 0});
    t.rt.int_array("cnt", {5, 1});
    t.p[kClass] = 1;
    t.p[kNames] = 1;
    t.p[kThreshold] = threshold;
    ASSERT_EQ(t.call(), kDone);
    EXPECT_EQ(t.added(), std::string("<tr>") + (threshold == 2 ? "<td class=\"D\">" : "<td bgcolor=\"blue\">") +
                             "</td><td bgcolor=\"lime\"></td><td></td></tr>\r\n" + kTail)
        << "threshold " << threshold;
  }
}

TEST(ConvertTableArt, FillersQuotesAndTags) {
  struct Case {
    int filler, border, omit;
    std::string quote, tag, want_cell;
  };
  const std::string long_quote(100, '\'');
  const std::string long_tag = "td" + std::string(70, 'x');
  const auto nested = [](const std::string& q, const std::string& tag, bool border, bool end_tags) {
    const std::string z = q + "0" + q;
    return "<table " + (border ? "border=" + z + " " : std::string()) + "cellpadding=" + z + " cellspacing=" + z +
           "><tr><" + tag + ">" + (end_tags ? "</" + tag + "></tr></table>" : "</table>");
  };
  const Case cases[] = {
      {1, 0, 0, "\"", "td", "<td bgcolor=\"#112233\"><br></td>"},
      {2, 0, 0, "\"", "td", "<td bgcolor=\"#112233\">&nbsp;</td>"},
      {3, 1, 0, "\"", "td",
       "<td bgcolor=\"#112233\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td></td></tr></table>"
       "</td>"},
      {3, 0, 0, "\"", "td",
       "<td bgcolor=\"#112233\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td></td></tr></table></td>"},
      {3, 1, 1, "\"", "td",
       "<td bgcolor=\"#112233\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td></table>"},
      {3, 0, 1, "", "th", "<th bgcolor=#112233><table cellpadding=0 cellspacing=0><tr><th></table>"},
      {4, 1, 0, "\"", "td", "<td bgcolor=\"#112233\"></td>"},
      // Texts far longer than fixed working buffers would hold.
      {3, 1, 0, long_quote, long_tag,
       "<" + long_tag + " bgcolor=" + long_quote + "#112233" + long_quote + ">" +
           nested(long_quote, long_tag, true, true) + "</" + long_tag + ">"},
  };
  for (const Case& c : cases) {
    TableArt t(1, 1);
    t.rt.text("q", 256, c.quote);
    t.rt.text("tag", 256, c.tag);
    t.p[kFiller] = c.filler;
    t.p[kBorder] = c.border;
    t.p[kOmit] = c.omit;
    ASSERT_EQ(t.call(), kDone) << "filler " << c.filler;
    const std::string closing = c.omit != 0 ? "\r\n</table>\r\n" : "</tr>\r\n" + kTail;
    EXPECT_EQ(t.added(), "<tr>" + c.want_cell + closing) << "filler " << c.filler << " border " << c.border;
  }
  // The row prefix text opens every row.
  TableArt t(1, 2);
  t.rt.text("pre", 64, "<table>");
  t.p[kLayout] = 3;
  ASSERT_EQ(t.call(), kDone);
  EXPECT_EQ(t.added(),
            "<table><tr><td bgcolor=\"#112233\"></td></tr></table>\r\n"
            "<table><tr><td bgcolor=\"#112233\"></td></tr></table>\r\n</body>\r\n</html>\r\n");
}

// The command written the straightforward way, rule by rule: every
// piece formatted with snprintf and appended to a string.
std::string reference_table_art(const std::vector<int32_t>& p, const std::vector<std::vector<int32_t>>& maps,
                                const std::vector<int32_t>& ranks, const std::vector<int32_t>& counts,
                                const std::string& pre, const std::string& tag, const std::string& q,
                                const std::string& dig, const std::string& let) {
  const auto f = [](const char* fmt, auto... args) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return std::string(buf);
  };
  const int w = p[W], h = p[H];
  const int layout = p[kLayout] >= 0 && p[kLayout] <= 3 ? p[kLayout] : 0;
  const bool kept = p[kOmit] == 0;
  const std::string indent = layout == 2 && kept ? "\t" : "";
  const std::string cell_end = layout == 2 ? "\r\n" : "";
  const std::string close_end = layout == 1 ? "" : "\r\n";
  const std::string end_tag = kept ? f("</%s>", tag.c_str()) : "";
  const std::string row_open = f("%s%s<tr>%s", pre.c_str(), indent.c_str(), cell_end.c_str());
  std::string row_close;
  if (layout == 3)
    row_close = kept ? "</tr></table>\r\n" : "</table>\r\n";
  else if (kept)
    row_close = f("%s</tr>%s", indent.c_str(), close_end.c_str());
  else
    row_close = layout == 0 ? "\r\n" : "";
  std::string filler;
  const char* qc = q.c_str();
  const char* tc = tag.c_str();
  if (p[kFiller] == 1) filler = "<br>";
  if (p[kFiller] == 2) filler = "&nbsp;";
  if (p[kFiller] == 3) {
    if (kept)
      filler = p[kBorder] != 0
                   ? f("<table border=%s0%s cellpadding=%s0%s cellspacing=%s0%s><tr><%s></%s></tr></table>", qc, qc, qc,
                       qc, qc, qc, tc, tc)
                   : f("<table cellpadding=%s0%s cellspacing=%s0%s><tr><%s></%s></tr></table>", qc, qc, qc, qc, tc, tc);
    else
      filler = p[kBorder] != 0 ? f("<table border=%s0%s cellpadding=%s0%s cellspacing=%s0%s><tr><%s></table>", qc, qc,
                                   qc, qc, qc, qc, tc)
                               : f("<table cellpadding=%s0%s cellspacing=%s0%s><tr><%s></table>", qc, qc, qc, qc, tc);
  }
  const int b = p[kBorder], c1 = p[kC1], c2 = p[kC2], c3 = p[kC3];
  int z = 0;
  if (b != 0 && c1 == 0)
    z = 0;
  else if (b == 2)
    z = c3 == 1 ? 0 : 1;
  else if (b != 0)
    z = c3 == 1 ? 0 : 2;
  else if (c3 == 0)
    z = c2 >= 2 ? 2 : 0;
  else if (c3 >= 2 && c3 <= 4)
    z = 2;
  const int pad = p[kPadGiven] != 0 ? p[kPad] : 1;
  const int space = p[kSpaceGiven] != 0 ? p[kSpace] : 2;
  const auto size = [&](int n, int base) {
    return p[kCorrected] == 0 ? n * base : n * (base + z + 2 * pad) + (n - 1) * space;
  };
  const auto at = [&](int m, int x, int y) {
    return maps[static_cast<std::size_t>(m)][static_cast<std::size_t>(x * h + y)];
  };
  // Map numbers as parameter positions.
  int gov = -1, cs = -1, rs = -1;
  char wrule = 's', hrule = 's';  // b by span, s single, f full line only
  switch (p[kPlan]) {
    case 1:
      gov = cs = 6;
      wrule = 'b';
      break;
    case 2:
      gov = rs = 7;
      hrule = 'b';
      break;
    case 3:
      gov = cs = 2;
      rs = 3;
      wrule = hrule = 'b';
      break;
    case 4:
      gov = rs = 4;
      cs = 5;
      wrule = hrule = 'b';
      break;
    case 6:
      gov = cs = 9;
      wrule = 'f';
      break;
    case 7:
      gov = rs = 10;
      hrule = 'f';
      break;
    case 8:
      gov = cs = 11;
      rs = 12;
      wrule = hrule = 'f';
      break;
    case 9:
      gov = rs = 13;
      cs = 14;
      wrule = hrule = 'f';
      break;
  }
  std::string out;
  for (int y = 0; y < h; ++y) {
    out += row_open;
    for (int x = 0; x < w; ++x) {
      if (gov >= 0 && at(gov, x, y) == 0) continue;
      const int colspan = cs >= 0 ? at(cs, x, y) : 1;
      const int rowspan = rs >= 0 ? at(rs, x, y) : 1;
      std::string a_cs, a_rs, a_w, a_h, a_c;
      if (cs >= 0 && colspan >= 2) a_cs = f(" colspan=%s%d%s", qc, colspan, qc);
      if (rs >= 0 && rowspan >= 2) a_rs = f(" rowspan=%s%d%s", qc, rowspan, qc);
      if (p[kWidthOn] == 1 && (wrule != 'f' || y == p[kFullRow]))
        a_w = f(" width=%s%d%s", qc, size(wrule == 'b' ? colspan : 1, p[kCellW]), qc);
      if (p[kHeightOn] == 1 && (hrule != 'f' || x == p[kFullCol]))
        a_h = f(" height=%s%d%s", qc, size(hrule == 'b' ? rowspan : 1, p[kCellH]), qc);
      const int32_t colour = at(1, x, y);
      if (colour != p[kPage]) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x%02x%02x", colour >> 16 & 255, colour >> 8 & 255, colour & 255);
        std::string prefix = p[kNoHash] != 0 ? "" : "#";
        std::string shown = text;
        if (p[kNames] != 0) {
          const char* names[][3] = {{"ffffff", "white", "white"},
                                    {"00ffff", "aqua", "cyan"},
                                    {"ff0000", "red", "red"},
                                    {"ffd700", "", "gold"},
                                    {"000000", "black", "black"}};
          for (const auto& n : names)
            if (shown == n[0] && *n[p[kNames] == 2 ? 2 : 1] != '\0') {
              shown = n[p[kNames] == 2 ? 2 : 1];
              prefix = "";
              break;
            }
        }
        const int i = at(8, x, y);
        if (p[kClass] != 0 && counts[static_cast<std::size_t>(i)] >= p[kThreshold]) {
          long r = ranks[static_cast<std::size_t>(i)];
          const bool b37 = p[kClass] == 1;
          const long base = b37 ? 37 : 101, off = b37 ? 10 : 11;
          int k = b37 ? (r <= 26        ? 0
                         : r <= 988     ? 1
                         : r <= 36582   ? 2
                         : r <= 1353560 ? 3
                                        : 4)
                      : (r <= 89       ? 0
                         : r <= 9078   ? 1
                         : r <= 916967 ? 2
                                       : 3);
          std::string digits(static_cast<std::size_t>(k), ' ');
          for (int j = k - 1; j >= 0; --j) {
            r += off;
            digits[static_cast<std::size_t>(j)] = dig[static_cast<std::size_t>(r % base)];
            r /= base;
          }
          a_c = f(" class=%s%s%s", qc, (std::string(1, let[static_cast<std::size_t>(r)]) + digits).c_str(), qc);
        } else {
          a_c = f(" bgcolor=%s%s%s%s", qc, prefix.c_str(), shown.c_str(), qc);
        }
      }
      out += indent + indent + "<" + tag + a_cs + a_rs + a_w + a_h + a_c + ">" + filler + end_tag + cell_end;
    }
    out += row_close;
  }
  if (layout != 3) out += f("</table>%s", close_end.c_str());
  if (kept) out += f("</body>%s</html>%s", close_end.c_str(), close_end.c_str());
  return out;
}

TEST(ConvertTableArt, MatchesTheStraightforwardFormOnRandomMaps) {
  test::Prng rng(33);
  const int32_t palette[] = {0xFFFFFF, 0x00FFFF, 0xFF0000, 0x112233, 0xFFD700, 0};
  for (int round = 0; round < 400; ++round) {
    // Every fifth round crosses the blocks of rows the maps are read in.
    const int w = 1 + static_cast<int>(rng.below(5));
    const int h = round % 5 == 0 ? 17 + static_cast<int>(rng.below(24)) : 1 + static_cast<int>(rng.below(4));
    TableArt t(w, h);
    const std::size_t cells = static_cast<std::size_t>(w * h);
    std::vector<std::vector<int32_t>> maps(15);
    const int colours = 1 + static_cast<int>(rng.below(6));
    for (std::size_t k = 1; k < 15; ++k) {
      maps[k].resize(cells);
      for (int32_t& v : maps[k]) {
        if (k == 1)
          v = palette[rng.below(static_cast<uint32_t>(colours))];
        else if (k == 8)
          v = static_cast<int32_t>(rng.below(4));
        else
          v = static_cast<int32_t>(rng.below(5)) - (rng.below(20) == 0 ? 2 : 0);  // mostly 0..4, a few negative
      }
      t.rt.int_array(kVars[k], maps[k]);
    }
    const std::vector<int32_t> ranks = {0, 27, 988, 5000};
    std::vector<int32_t> counts(4);
    for (int32_t& c : counts) c = static_cast<int32_t>(rng.below(4));
    t.rt.int_array("ranks", ranks);
    t.rt.int_array("cnt", counts);
    const std::string q = rng.below(3) == 0 ? "" : rng.below(2) == 0 ? "\"" : "'";
    const std::string tag = rng.below(2) == 0 ? "td" : "th";
    const std::string pre = rng.below(3) == 0 ? "<table>" : "";
    t.rt.text("q", 64, q);
    t.rt.text("tag", 64, tag);
    t.rt.text("pre", 64, pre);
    auto& p = t.p;
    p[kPlan] = static_cast<int32_t>(rng.below(11));
    p[kPage] = rng.below(2) == 0 ? 0 : 0x112233;
    p[kNames] = static_cast<int32_t>(rng.below(3));
    p[kNoHash] = static_cast<int32_t>(rng.below(2));
    p[kClass] = static_cast<int32_t>(rng.below(3));
    p[kFiller] = static_cast<int32_t>(rng.below(5));
    p[kOmit] = static_cast<int32_t>(rng.below(2));
    p[kWidthOn] = static_cast<int32_t>(rng.below(3));
    p[kCellW] = static_cast<int32_t>(rng.below(12));
    p[kHeightOn] = static_cast<int32_t>(rng.below(3));
    p[kCellH] = static_cast<int32_t>(rng.below(12));
    p[kCorrected] = static_cast<int32_t>(rng.below(2));
    p[kPadGiven] = static_cast<int32_t>(rng.below(2));
    p[kPad] = static_cast<int32_t>(rng.below(4));
    p[kSpaceGiven] = static_cast<int32_t>(rng.below(2));
    p[kSpace] = static_cast<int32_t>(rng.below(4));
    p[kBorder] = static_cast<int32_t>(rng.below(4));
    p[kC1] = static_cast<int32_t>(rng.below(2));
    p[kC2] = static_cast<int32_t>(rng.below(4));
    p[kC3] = static_cast<int32_t>(rng.below(6));
    p[kFullRow] = static_cast<int32_t>(rng.below(static_cast<uint32_t>(h)));
    p[kFullCol] = static_cast<int32_t>(rng.below(static_cast<uint32_t>(w)));
    p[kThreshold] = static_cast<int32_t>(rng.below(4));
    p[kLayout] = static_cast<int32_t>(rng.below(6));
    const std::string dig = p[kClass] == 1 ? kDigits37 : byte_alphabet(101);
    const std::string let = p[kClass] == 1 ? kLetters27 : byte_alphabet(90);
    t.rt.text("dig", 128, dig);
    t.rt.text("let", 128, let);
    ASSERT_EQ(t.call(), kDone) << "round " << round;
    ASSERT_EQ(t.added(), reference_table_art(p, maps, ranks, counts, pre, tag, q, dig, let))
        << "round " << round << " plan " << p[kPlan] << " layout " << p[kLayout];
  }
}

TEST(ConvertTableArt, ExactCapacitiesAreEnough) {
  // Output: "<table>" + the text + NUL. Scratch: the longest piece + NUL; the
  // longest piece here is the cell.
  const std::string cell = "<td colspan=\"2\" bgcolor=\"#ff0000\">&nbsp;</td>";
  const std::string text = "<table><tr>" + cell + "<td bgcolor=\"#0000ff\">&nbsp;</td></tr>\r\n" + kTail;
  const auto run = [&](std::size_t out_bytes, std::size_t tmp_bytes) {
    TableArt t(3, 1);
    t.map("c", {{0xFF0000, 0xFF0000, 0x0000FF}});
    t.map("h", {{2, 0, 1}});
    t.p[kPlan] = 1;
    t.p[kFiller] = 2;
    t.rt.text("out", out_bytes, "<table>");
    t.rt.text("tmp", tmp_bytes);
    const test::Snapshot before = test::snapshot(t.rt, {}, {"out", "tmp"});
    const int32_t status = t.call();
    if (status == kDone) {
      EXPECT_EQ(t.rt.text("out"), text);
    } else {
      EXPECT_EQ(test::snapshot(t.rt, {}, {"out", "tmp"}), before);
    }
    return status;
  };
  EXPECT_EQ(run(text.size() + 1, cell.size() + 1), kDone);
  EXPECT_EQ(run(text.size(), cell.size() + 1), kSizeMismatch) << "no room for the NUL";
  EXPECT_EQ(run(text.size() + 1, cell.size()), kSizeMismatch) << "scratch one byte short";
}

TEST(ConvertTableArt, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(TableArt&)> setup;
    int32_t want;
  };
  const int big = 1 << 30;
  const Case cases[] = {
      {"parameter array of 27 elements", [](TableArt& t) { t.p.pop_back(); }, kSizeMismatch},
      {"abort screen that does not exist", [](TableArt& t) { t.p[kAbort] = 9; }, kUnsuitable},
      {"output without an end", [](TableArt& t) { t.unterminated("out", 64); }, kSizeMismatch},
      {"quote text without an end", [](TableArt& t) { t.unterminated("q", 2); }, kSizeMismatch},
      {"cell tag without an end", [](TableArt& t) { t.unterminated("tag", 2); }, kSizeMismatch},
      {"row prefix without an end", [](TableArt& t) { t.unterminated("pre", 1); }, kSizeMismatch},
      {"colour map short", [](TableArt& t) { t.rt.int_array("c", 5, 0x112233); }, kSizeMismatch},
      {"governing map short",
       [](TableArt& t) {
         t.p[kPlan] = 3;
         t.rt.int_array("acs", 5, 1);
       },
       kSizeMismatch},
      {"rowspan map of the plan short",
       [](TableArt& t) {
         t.p[kPlan] = 4;
         t.rt.int_array("bcs", 5, 1);
       },
       kSizeMismatch},
      {"index map short in class mode",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("idx", 5, 0);
       },
       kSizeMismatch},
      {"index beyond the counts",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("idx", {0, 0, 0, 0, 0, 1});
       },
       kSizeMismatch},
      {"negative index",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("idx", {0, -1, 0, 0, 0, 0});
       },
       kSizeMismatch},
      {"index beyond the ranks",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("cnt", {1, 1});
         t.rt.int_array("idx", {0, 1, 0, 0, 0, 0});
       },
       kSizeMismatch},
      {"negative rank",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("ranks", {-1});
       },
       kSizeMismatch},
      {"rank beyond a short alphabet",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("ranks", {27});
         t.rt.text("dig", 64, "");
       },
       kSizeMismatch},
      {"rank beyond the largest nameable",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.rt.int_array("ranks", {50081747});
       },
       kSizeMismatch},
      {"alphabet without an end",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.unterminated("let", 27);
       },
       kSizeMismatch},
      {"width attribute beyond 32 bits",
       [](TableArt& t) {
         t.p[kPlan] = 1;
         t.rt.int_array("h", {3, 1, 0, 1, 0, 1});
         t.p[kWidthOn] = 1;
         t.p[kCellW] = big;
       },
       kSizeMismatch},
      {"corrected height beyond 32 bits",
       [](TableArt& t) {
         t.p[kHeightOn] = 1;
         t.p[kCellH] = INT32_MAX;
         t.p[kCorrected] = 1;
       },
       kSizeMismatch},
      {"negative width beyond 32 bits",
       [](TableArt& t) {
         t.p[kPlan] = 1;
         t.rt.int_array("h", {3, 1, 0, 1, 0, 1});
         t.p[kWidthOn] = 1;
         t.p[kCellW] = -big;
       },
       kSizeMismatch},
  };
  for (const Case& c : cases) {
    TableArt t(3, 2);
    c.setup(t);
    t.rt.int_array("p", t.p);
    const test::Snapshot before = test::snapshot(t.rt, {}, kVars);
    EXPECT_EQ(t.call(), c.want) << c.what;
    EXPECT_EQ(test::snapshot(t.rt, {}, kVars), before) << c.what;
    EXPECT_TRUE(t.rt.messages.empty()) << c.what;
  }
}

TEST(ConvertTableArt, ChecksOnlyWhatTheCallReads) {
  struct Case {
    const char* what;
    std::function<void(TableArt&)> setup;
  };
  const Case cases[] = {
      {"maps of other plans short",
       [](TableArt& t) {
         t.p[kPlan] = 1;
         for (const char* m : {"acs", "ars", "brs", "bcs", "v", "cso", "rso", "ccs", "crs", "drs", "dcs"})
           t.rt.int_array(m, 1, 1);
       }},
      {"census and alphabets unused without classes",
       [](TableArt& t) {
         t.rt.int_array("idx", 1, 7);
         t.rt.int_array("cnt", 1, 0);
         t.rt.int_array("ranks", {-5});
         t.rt.text("dig", 1);
         t.rt.text("let", 1);
       }},
      {"ranks and alphabets unused below the threshold",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.p[kThreshold] = 2;
         t.rt.int_array("ranks", {-5});
         t.rt.text("dig", 1, "");
         t.rt.text("let", 1, "");
       }},
      {"page colour cells read no index",
       [](TableArt& t) {
         t.p[kClass] = 1;
         t.p[kPage] = 0x112233;
         t.rt.int_array("idx", 6, -4);
       }},
      {"covered cells read nothing",
       [](TableArt& t) {
         t.p[kPlan] = 2;
         t.p[kClass] = 1;
         t.p[kWidthOn] = 1;
         t.p[kCellW] = 1 << 30;
         t.rt.int_array("v", 6, 0);
         t.rt.int_array("c", 1, 0);
         t.rt.int_array("idx", 1, 0);
       }},
      {"sizes unused with the switches off", [](TableArt& t) { t.p[kCellW] = t.p[kCellH] = INT32_MAX; }},
  };
  for (const Case& c : cases) {
    TableArt t(3, 2);
    c.setup(t);
    EXPECT_EQ(t.call(), kDone) << c.what;
  }
}

TEST(ConvertTableArt, EmptySizesWriteOnlyTheClosings) {
  // No rows: the closings only; no columns: empty rows; the maps are not read.
  TableArt t(2, 2);
  t.rt.int_array("c", 0, 0);
  t.p[H] = 0;
  ASSERT_EQ(t.call(), kDone);
  EXPECT_EQ(t.added(), kTail);
  t.rt.text("out", 256, "<table>");
  t.p[H] = 2;
  t.p[W] = -3;
  ASSERT_EQ(t.call(), kDone);
  EXPECT_EQ(t.added(), "<tr></tr>\r\n<tr></tr>\r\n" + kTail);
  // Exactly what the rows need is enough, one byte less is refused, and a
  // huge row count is measured without a walk.
  const std::size_t need = 7 + 2 * 11 + kTail.size() + 1;
  t.rt.text("out", need, "<table>");
  ASSERT_EQ(t.call(), kDone);
  t.rt.text("out", need - 1, "<table>");
  EXPECT_EQ(t.call(), kSizeMismatch);
  t.p[H] = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(t.call(), kSizeMismatch);
}

TEST(ConvertTableArt, EscapeStopsAfterTheFirstRowOnlyWithItsWindowInFront) {
  TableArt t(2, 3);
  t.rt.add_screen(1, 4, 4);
  t.rt.add_screen(2, 4, 4);
  t.p[kAbort] = 1;
  t.p[kProgress] = 0x4242;
  t.rt.escape_down = true;
  t.rt.foreground_window = t.rt.window_of(1);
  const std::string row = "<tr><td bgcolor=\"#112233\"></td><td bgcolor=\"#112233\"></td></tr>\r\n";
  EXPECT_EQ(t.call(), kEscaped);
  EXPECT_EQ(t.added(), row) << "the first row stays, nothing closes it";
  ASSERT_EQ(t.rt.messages.size(), 1u);
  EXPECT_EQ(t.rt.messages[0], (MessageRecord{handle_from_script(0x4242), 0x405, 0, 0}));

  t.rt.messages.clear();
  t.rt.text("out", 1 << 16, "<table>");
  t.rt.foreground_window = t.rt.window_of(2);
  EXPECT_EQ(t.call(), kDone) << "another window in front";
  EXPECT_EQ(t.added(), row + row + row + kTail);
  EXPECT_EQ(t.rt.messages.size(), 3u) << "one progress step a row";
  EXPECT_TRUE(t.rt.repaints.empty()) << "no screen is repainted";
}

TEST(ConvertTableArt, UnknownCapacitiesAreTrusted) {
  TableArt t(2, 1);
  for (const std::string& v : kVars) t.rt.set_capacity_known(v, false);
  ASSERT_EQ(t.call(), kDone);
  EXPECT_EQ(t.added(), "<tr><td bgcolor=\"#112233\"></td><td bgcolor=\"#112233\"></td></tr>\r\n" + kTail);
}

// With several workers the page is measured and written in ranges of rows at
// their offsets: the text, the scratch piece, the status and the progress
// steps are one worker's for every plan, on one row, one column, fewer rows
// than workers and ranges across blocks of rows. An Escape at a row ends the
// page there as one worker ends it (the first, a middle and the last row);
// bytes past the terminator may differ then, so only the texts are compared.
TEST(ConvertTableArt, RowRangesOverWorkersWriteWhatOneWorkerWrites) {
  struct Outcome {
    int32_t status = 0;
    std::string out, scratch;
    test::Snapshot bytes;
    std::size_t steps = 0;
    int escape_tests = 0;
  };
  struct Mode {
    int layout, class_mode, omit;
  };
  const auto run = [](int w, int h, int plan, Mode m, int escape_at, int workers) {
    TableArt t(w, h);
    test::Prng rng(static_cast<uint32_t>(w * 1000 + h * 10 + plan));
    const int32_t palette[] = {0xFFFFFF, 0x112233, 0xFF0000, 0x00FF00};
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<int32_t> colour(cells), index(cells);
    for (std::size_t k = 0; k < cells; ++k) {
      index[k] = static_cast<int32_t>(rng.below(3));
      colour[k] = palette[index[k] + (rng.below(4) == 0 ? 1 : 0)];
    }
    t.int_array("c", colour);
    t.int_array("idx", index);
    for (const char* name : {"acs", "ars", "brs", "bcs", "h", "v", "cso", "rso", "ccs", "crs", "drs", "dcs"}) {
      std::vector<int32_t> spans(cells);
      for (int32_t& v : spans) v = static_cast<int32_t>(rng.below(4));
      t.int_array(name, spans);
    }
    t.int_array("ranks", {0, 40, 3});
    t.int_array("cnt", {3, 1, 2});
    t.text("out", 1 << 20, "<table>");
    t.p[kPlan] = plan;
    t.p[kLayout] = m.layout;
    t.p[kClass] = m.class_mode;
    t.p[kOmit] = m.omit;
    t.p[kThreshold] = 2;
    t.p[kFiller] = 1;
    t.p[kWidthOn] = t.p[kHeightOn] = 1;
    t.p[kCellW] = 3;
    t.p[kCellH] = 12;
    t.p[kFullRow] = h / 2;
    t.p[kFullCol] = w / 2;
    t.p[kProgress] = 0x4242;
    Outcome o;
    if (escape_at >= 0) {
      t.rt.add_screen(1, 4, 4);
      t.p[kAbort] = 1;
      t.rt.foreground_window = t.rt.window_of(1);
      t.rt.escape_source = [&o, escape_at] { return o.escape_tests++ == escape_at; };
    }
    {
      const ScopedWorkers split(workers);
      o.status = t.call();
    }
    o.out = t.rt.text("out");
    o.scratch = t.rt.text("tmp");
    if (escape_at < 0) o.bytes = test::snapshot(t.rt, {}, kVars);
    o.steps = t.rt.messages.size();
    return o;
  };
  const Mode modes[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {3, 1, 0}};
  for (const auto& [w, h] : {std::pair{1, 1}, {7, 1}, {1, 9}, {5, 3}, {13, 37}})
    for (const int plan : {0, 1, 2, 3, 4, 6, 7, 8, 9})
      for (const Mode& m : modes) {
        const Outcome one = run(w, h, plan, m, -1, 1);
        ASSERT_EQ(one.status, kDone);
        ASSERT_EQ(one.steps, static_cast<std::size_t>(h));
        for (const int workers : {2, 7}) {
          const Outcome split = run(w, h, plan, m, -1, workers);
          const std::string what = std::to_string(w) + " x " + std::to_string(h) + ", plan " + std::to_string(plan) +
                                   ", layout " + std::to_string(m.layout) + ", " + std::to_string(workers) + " workers";
          EXPECT_EQ(split.status, one.status) << what;
          EXPECT_EQ(split.out, one.out) << what;
          EXPECT_EQ(split.scratch, one.scratch) << what;
          EXPECT_TRUE(split.bytes == one.bytes) << what;
          EXPECT_EQ(split.steps, one.steps) << what;
        }
      }
  for (const auto& [w, h] : {std::pair{5, 3}, {13, 37}})
    for (const int plan : {3, 8})
      for (const int row : {0, h / 2, h - 1}) {
        const Mode m = modes[plan == 3 ? 0 : 1];
        const Outcome one = run(w, h, plan, m, row, 1);
        ASSERT_EQ(one.status, kEscaped);
        ASSERT_EQ(one.escape_tests, row + 1);
        for (const int workers : {2, 7}) {
          const Outcome split = run(w, h, plan, m, row, workers);
          const std::string what = std::to_string(w) + " x " + std::to_string(h) + ", plan " + std::to_string(plan) +
                                   ", Escape after row " + std::to_string(row) + ", " + std::to_string(workers) +
                                   " workers";
          EXPECT_EQ(split.status, kEscaped) << what;
          EXPECT_EQ(split.out, one.out) << what;
          EXPECT_EQ(split.scratch, one.scratch) << what;
          EXPECT_EQ(split.steps, one.steps) << what;
          EXPECT_EQ(split.escape_tests, one.escape_tests) << what;
        }
      }
}

TEST(ConvertTableArt, FetchErrorAndAllocationFailureWriteNothing) {
  TableArt t(2, 2);
  t.rt.int_array("p", t.p);
  const test::Snapshot before = test::snapshot(t.rt, {}, kVars);
  std::vector<Arg> args;
  for (const std::string& v : kVars) args.push_back(Arg::var(v));
  args[20] = args[20].fail(-61);
  EXPECT_EQ(t.rt.call("Convert_TableArt", args), -61);
  EXPECT_EQ(test::snapshot(t.rt, {}, kVars), before);

  // With several workers, their working memory failing leaves the page to one
  // worker: the same page, and no other refusal.
  ASSERT_EQ(t.call(), kDone);
  const test::Snapshot written = test::snapshot(t.rt, {}, kVars);
  for (const int workers : {1, 2}) {
    const ScopedWorkers split(workers);
    test::allocation_failure_loop(
        [&](long n) {
          t.rt.text("out", 1 << 16, "<table>");
          t.rt.text("tmp", 4096);
          FailNthAlloc fail(n);
          const int32_t status = t.call();
          if (status == kDone) {
            EXPECT_EQ(test::snapshot(t.rt, {}, kVars), written) << "allocation " << n << ", " << workers;
            return fail.fired();
          }
          EXPECT_EQ(status, kNoMemory) << "allocation " << n << ", " << workers;
          EXPECT_EQ(test::snapshot(t.rt, {}, kVars), before) << "allocation " << n << ", " << workers;
          return true;
        },
        "Convert_TableArt");
  }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// The counts of row ranges 0..a - 1, a..b - 1 and b..H - 1 (the last with the
// closings) add up to the whole count, refuse when it refuses, and have its
// longest piece as their largest.
void expect_ranges_add_up(const tableart::TableArtJob& job, const tableart::TableArtSize& whole, test::Prng& rng,
                          int round) {
  using namespace tableart;
  const int h = job.options.h;
  if (h < 1) return;
  int a = static_cast<int>(rng.below(static_cast<uint32_t>(h + 1)));
  int b = static_cast<int>(rng.below(static_cast<uint32_t>(h + 1)));
  if (a > b) std::swap(a, b);
  const TableArtSize parts[] = {measure_table_art_rows(job, 0, a, false), measure_table_art_rows(job, a, b, false),
                                measure_table_art_rows(job, b, h, true)};
  std::int32_t status = kDone;
  std::uint64_t total = 0, longest = 0;
  for (const TableArtSize& part : parts) {
    if (part.status != kDone) status = part.status;
    total += part.appended;
    longest = std::max(longest, part.longest_piece);
  }
  ASSERT_EQ(status, whole.status) << "round " << round << ", rows split at " << a << " and " << b;
  if (status != kDone) return;
  EXPECT_EQ(total, whole.appended) << "round " << round << ", rows split at " << a << " and " << b;
  EXPECT_EQ(longest, whole.longest_piece) << "round " << round << ", rows split at " << a << " and " << b;
}

// The counting pass reads the maps in memory order; the writer's own walk in
// writing order is the straightforward form of it. On random maps (spans,
// colours, indexes out of range, short census arrays and alphabets, sizes
// that overflow) both give the same status and, when it is 0, the same
// length and longest piece.
TEST(ConvertTableArt, TheMemoryOrderCountMatchesTheWritersWalk) {
  using namespace tableart;
  test::Prng rng(71);
  const int32_t palette[] = {0xFFFFFF, 0x00FFFF, 0xFF0000, 0x112233, 0xFFD700, 0};
  int refused = 0, counted = 0;
  for (int round = 0; round < 3000; ++round) {
    const int w = static_cast<int>(rng.below(6)) - (rng.below(10) == 0 ? 1 : 0);
    const int h = round % 7 == 0 ? 17 + static_cast<int>(rng.below(24)) : static_cast<int>(rng.below(5));
    const std::size_t cells = static_cast<std::size_t>(std::max(w, 0) * std::max(h, 0));
    std::vector<int32_t> p(kTableArtFieldCount, 0);
    p[W] = w;
    p[H] = h;
    p[kPlan] = static_cast<int32_t>(rng.below(11));
    p[kPage] = rng.below(2) == 0 ? 0 : 0x112233;
    p[kNames] = static_cast<int32_t>(rng.below(3));
    p[kNoHash] = static_cast<int32_t>(rng.below(2));
    p[kClass] = static_cast<int32_t>(rng.below(3));
    p[kFiller] = static_cast<int32_t>(rng.below(5));
    p[kOmit] = static_cast<int32_t>(rng.below(2));
    p[kWidthOn] = static_cast<int32_t>(rng.below(3));
    p[kCellW] = rng.below(8) == 0 ? (1 << 29) : static_cast<int32_t>(rng.below(12));
    p[kHeightOn] = static_cast<int32_t>(rng.below(3));
    p[kCellH] = rng.below(8) == 0 ? INT32_MAX : static_cast<int32_t>(rng.below(12));
    p[kCorrected] = static_cast<int32_t>(rng.below(2));
    p[kPadGiven] = static_cast<int32_t>(rng.below(2));
    p[kPad] = static_cast<int32_t>(rng.below(4));
    p[kSpaceGiven] = static_cast<int32_t>(rng.below(2));
    p[kSpace] = static_cast<int32_t>(rng.below(4));
    p[kFullRow] = static_cast<int32_t>(rng.below(static_cast<uint32_t>(std::max(h, 1))));
    p[kFullCol] = static_cast<int32_t>(rng.below(static_cast<uint32_t>(std::max(w, 1))));
    p[kThreshold] = static_cast<int32_t>(rng.below(4));
    p[kLayout] = static_cast<int32_t>(rng.below(6));
    const TableArtOptions o = table_art_options(p.data());

    // Maps: now and then one short; values mostly 0..4 with a few negative;
    // indexes now and then beyond the census arrays.
    std::vector<std::vector<int32_t>> maps(4);
    for (std::size_t k = 0; k < maps.size(); ++k) {
      maps[k].resize(rng.below(25) == 0 && cells > 0 ? cells - 1 : cells);
      for (int32_t& v : maps[k])
        v = k == 0   ? palette[rng.below(6)]
            : k == 3 ? static_cast<int32_t>(rng.below(5)) - (rng.below(30) == 0 ? 7 : 0)
                     : static_cast<int32_t>(rng.below(5)) - (rng.below(20) == 0 ? 2 : 0);
    }
    std::vector<int32_t> ranks = {0, 27, 988, 5000, rng.below(10) == 0 ? -1 : 3};
    std::vector<int32_t> counts(5);
    for (int32_t& c : counts) c = static_cast<int32_t>(rng.below(4));
    ranks.resize(rng.below(8) == 0 ? 2 : 5);
    counts.resize(rng.below(8) == 0 ? 3 : 5);
    const std::string dig = o.class_mode == 1 ? kDigits37 : byte_alphabet(101);
    const std::string let = o.class_mode == 1 ? kLetters27 : byte_alphabet(rng.below(6) == 0 ? 3 : 90);
    const bool unterminated = rng.below(20) == 0;

    const std::string q = rng.below(3) == 0 ? "" : "\"";
    const TableArtStrings strings{rng.below(3) == 0 ? "<table>" : "", rng.below(2) == 0 ? "td" : "th", q};
    std::vector<char> store(table_art_texts_size(o, strings));
    TableArtJob job;
    job.options = o;
    job.plan = plan_layout(o.plan);
    job.texts = make_table_art_texts(o, strings, store.data());
    const auto ints = [](const std::vector<int32_t>& v) {
      return IntArray{v.data(), static_cast<std::int64_t>(v.size())};
    };
    const auto span_map = [&](int k) {
      if (k < 0) return IntArray{};
      // The plan's maps: governing and spans from maps 1 and 2.
      return ints(k == job.plan.governing ? maps[1] : maps[2]);
    };
    job.maps.colour = ints(maps[0]);
    job.maps.governing = span_map(job.plan.governing);
    job.maps.colspan = span_map(job.plan.colspan);
    job.maps.rowspan = span_map(job.plan.rowspan);
    job.maps.index = ints(maps[3]);
    job.maps.ranks = ints(ranks);
    job.maps.counts = ints(counts);
    job.maps.digits = {dig.c_str(), static_cast<std::int64_t>(dig.size() + 1)};
    job.maps.letters = {let.c_str(), static_cast<std::int64_t>(unterminated ? let.size() : let.size() + 1)};

    std::vector<int32_t> blocks(table_art_block_ints(o));
    const TableArtSize want = measure_table_art_in_writing_order(job, blocks.data());
    const TableArtSize got = measure_table_art(job);
    ASSERT_EQ(got.status, want.status) << "round " << round;
    expect_ranges_add_up(job, want, rng, round);
    if (want.status != kDone) {
      ++refused;
      continue;
    }
    ASSERT_EQ(got.appended, want.appended) << "round " << round;
    ASSERT_EQ(got.longest_piece, want.longest_piece) << "round " << round;
    // A count told to stop ends past its mark, or is the whole count.
    const std::uint64_t mark = rng.below(static_cast<std::uint32_t>(want.appended) + 2);
    const TableArtSize early = measure_table_art(job, mark);
    if (early.stopped) {
      ASSERT_GT(early.appended, mark) << "round " << round;
      ASSERT_LE(early.appended, want.appended) << "round " << round;
    } else {
      ASSERT_EQ(early.appended, want.appended) << "round " << round;
      ASSERT_EQ(early.longest_piece, want.longest_piece) << "round " << round;
    }
    ++counted;
  }
  EXPECT_GT(refused, 300) << "the refusals are exercised";
  EXPECT_GT(counted, 1000);
}

// Maps as the tool makes them (spans 0 or more, indexes inside the census)
// take the count's table-driven path; spans at and past its tables' end,
// sizes that overflow, indexes past the census and ranks without a name send
// single cells to the general count. Both must give what the writer's walk
// gives, with and without a stop mark.
TEST(ConvertTableArt, TheTableDrivenCountMatchesTheWritersWalk) {
  using namespace tableart;
  test::Prng rng(29);
  const int32_t palette[] = {0xFFFFFF, 0x00FFFF, 0xFF0000, 0x112233};
  const int32_t odd_spans[] = {4095, 4096, 4097, 100000, -1, 1 << 28};
  for (int round = 0; round < 1500; ++round) {
    const int w = 1 + static_cast<int>(rng.below(round % 5 == 0 ? 3 : 40));
    const int h = 1 + static_cast<int>(rng.below(round % 7 == 0 ? 2 : 40));
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<int32_t> p(kTableArtFieldCount, 0);
    p[W] = w;
    p[H] = h;
    p[kPlan] = static_cast<int32_t>(rng.below(10));
    p[kPage] = rng.below(2) == 0 ? 0xFFFFFF : 0x112233;
    p[kNames] = rng.below(10) == 0 ? 1 : 0;
    p[kNoHash] = static_cast<int32_t>(rng.below(2));
    p[kClass] = static_cast<int32_t>(rng.below(3));
    p[kFiller] = static_cast<int32_t>(rng.below(4));
    p[kOmit] = static_cast<int32_t>(rng.below(2));
    p[kWidthOn] = rng.below(4) == 0 ? 0 : 1;
    p[kCellW] = rng.below(10) == 0 ? (1 << 20) : static_cast<int32_t>(rng.below(12));
    p[kHeightOn] = rng.below(4) == 0 ? 0 : 1;
    p[kCellH] = rng.below(12) == 0 ? INT32_MAX : static_cast<int32_t>(rng.below(12));
    p[kCorrected] = static_cast<int32_t>(rng.below(2));
    p[kFullRow] = static_cast<int32_t>(rng.below(static_cast<uint32_t>(h + 1)));
    p[kFullCol] = static_cast<int32_t>(rng.below(static_cast<uint32_t>(w + 1)));
    p[kThreshold] = static_cast<int32_t>(rng.below(4));
    p[kLayout] = static_cast<int32_t>(rng.below(4));
    const TableArtOptions o = table_art_options(p.data());

    // Spans mostly 0..5; in a few rounds one cell has an odd span or index.
    std::vector<int32_t> colour(cells), governing(cells), spans(cells), index(cells);
    for (std::size_t k = 0; k < cells; ++k) {
      colour[k] = palette[rng.below(4)];
      governing[k] = static_cast<int32_t>(rng.below(6));
      spans[k] = static_cast<int32_t>(rng.below(6));
      index[k] = static_cast<int32_t>(rng.below(5));
    }
    const std::size_t odd = rng.below(static_cast<uint32_t>(cells));
    switch (rng.below(6)) {
      case 0: governing[odd] = odd_spans[rng.below(6)]; break;
      case 1: spans[odd] = odd_spans[rng.below(6)]; break;
      case 2: index[odd] = rng.below(2) == 0 ? 5 : -1; break;
      default: break;
    }
    // Census arrays of five elements, or longer than the count's tables.
    const std::size_t census = rng.below(8) == 0 ? 9000 : 5;
    std::vector<int32_t> counts(census), ranks(census);
    for (std::size_t i = 0; i < census; ++i) {
      counts[i] = static_cast<int32_t>(rng.below(5));
      ranks[i] = static_cast<int32_t>(i);
    }
    if (rng.below(6) == 0) ranks[rng.below(5)] = 1 << 30;  // no name in either base

    const std::string q = rng.below(3) == 0 ? "" : "\"";
    const TableArtStrings strings{"", "td", q};
    std::vector<char> store(table_art_texts_size(o, strings));
    TableArtJob job;
    job.options = o;
    job.plan = plan_layout(o.plan);
    job.texts = make_table_art_texts(o, strings, store.data());
    const auto ints = [](const std::vector<int32_t>& v) {
      return IntArray{v.data(), static_cast<std::int64_t>(v.size())};
    };
    const auto span_map = [&](int k) {
      if (k < 0) return IntArray{};
      return ints(k == job.plan.governing ? governing : spans);
    };
    job.maps.colour = ints(colour);
    job.maps.governing = span_map(job.plan.governing);
    job.maps.colspan = span_map(job.plan.colspan);
    job.maps.rowspan = span_map(job.plan.rowspan);
    job.maps.index = ints(index);
    job.maps.ranks = ints(ranks);
    job.maps.counts = ints(counts);
    const std::string dig = o.class_mode == 1 ? kDigits37 : byte_alphabet(101);
    const std::string let = o.class_mode == 1 ? kLetters27 : byte_alphabet(90);
    job.maps.digits = {dig.c_str(), static_cast<std::int64_t>(dig.size() + 1)};
    job.maps.letters = {let.c_str(), static_cast<std::int64_t>(let.size() + 1)};

    std::vector<int32_t> blocks(table_art_block_ints(o));
    const TableArtSize want = measure_table_art_in_writing_order(job, blocks.data());
    const TableArtSize got = measure_table_art(job);
    ASSERT_EQ(got.status, want.status) << "round " << round;
    expect_ranges_add_up(job, want, rng, round);
    if (want.status != kDone) continue;
    ASSERT_EQ(got.appended, want.appended) << "round " << round;
    ASSERT_EQ(got.longest_piece, want.longest_piece) << "round " << round;
    const std::uint64_t mark = rng.below(static_cast<std::uint32_t>(want.appended) + 2);
    const TableArtSize early = measure_table_art(job, mark);
    if (early.stopped) {
      ASSERT_GT(early.appended, mark) << "round " << round;
      ASSERT_LE(early.appended, want.appended) << "round " << round;
    } else {
      ASSERT_EQ(early.appended, want.appended) << "round " << round;
      ASSERT_EQ(early.longest_piece, want.longest_piece) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace tessera
