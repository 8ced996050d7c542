// Font art from cell maps and nesting marks: the exact text of runs, carried
// tags, nesting and tag forms, the refusals and the Escape abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// The 13 variables in fetch order.
const std::vector<std::string> kVars = {"p",   "c",   "n",  "idx", "ranks", "cnt", "marks",
                                        "tmp", "out", "ch", "q",   "dig",   "let"};
const std::string kDigits37 = "0123456789abcdefghijklmnopqrstuvwxyz-";
const std::string kLetters27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_";

enum : std::size_t { W, H, kPage, kNames, kNoHash, kClass, kThreshold, kBreak, kAbort, kProgress, kStyle };

constexpr int32_t A = 0xAAAAAA, B = 0xBBBBBB, C = 0xCCCCCC, P = 0x000000;  // P: the default page colour
const std::string TA = "<font color=\"#aaaaaa\">", TB = "<font color=\"#bbbbbb\">", TC = "<font color=\"#cccccc\">";
const std::string E = "</font>", BR = "<br>\r\n";

using Rows = std::vector<std::vector<int32_t>>;

// W x H maps (every cell colour A, one character, no mark), style mode 0,
// no names or classes, character text "X", quote text a double quote.
struct FontArt : test::Fixture {
  int w, h;
  std::vector<int32_t> p;

  FontArt(int w_, int h_) : test::Fixture(1, 1), w(w_), h(h_), p{w_, h_, P, 0, 0, 0, 0, 0, -1, 0, 0} {
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    int_array("c", std::vector<int32_t>(cells, A));
    int_array("n", std::vector<int32_t>(cells, 1));
    int_array("idx", std::vector<int32_t>(cells, 0));
    int_array("ranks", {0});
    int_array("cnt", {1});
    int_array("marks", std::vector<int32_t>(cells, 0));
    text("tmp", 4096);
    text("out", 1 << 16, "<p>");
    text("ch", 64, "X");
    text("q", 64, "\"");
    text("dig", 128, kDigits37);
    text("let", 128, kLetters27);
    int_array("p", p);
  }
  // A map from its rows, top row first.
  void map(const std::string& name, const Rows& rows) { int_array(name, test::from_rows(rows)); }
  void unterminated(const std::string& name, std::size_t n) { test::unterminated_text(rt, name, n); }
  int32_t call() {
    rt.int_array("p", p);
    std::vector<Arg> args;
    for (const std::string& v : kVars) args.push_back(Arg::var(v));
    return test::Fixture::call("Convert_FontArt", args);
  }
  std::string added() { return rt.text("out").substr(3); }
};

TEST(ConvertFontArt, RunsCarriedTagsAndNesting) {
  struct Case {
    const char* what;
    Rows colours, counts, marks;
    std::string want;
  };
  const Case cases[] = {
      {"worked example", {{A, A, B}}, {{2, 0, 1}}, {{0, 0, 0}}, TA + "XX" + E + TB + "X" + E},
      {"all page colour: characters and line breaks only",
       {{P, P}, {P, P}},
       {{1, 1}, {1, 1}},
       {{0, 0}, {0, 0}},
       "XX" + BR + "XX"},
      {"one tag spans the line break",
       {{A, B}, {B, A}},
       {{1, 1}, {1, 1}},
       {{0, 0}, {0, 0}},
       TA + "X" + E + TB + "X" + BR + "X" + E + TA + "X" + E},
      {"a nested run returns to the enclosing tag",
       {{A, A, B, A, A}},
       {{2, 0, 1, 2, 0}},
       {{0, 0, 1, 0, 0}},
       TA + "XX" + TB + "X" + E + "XX" + E},
      {"the same run unmarked",
       {{A, A, B, A, A}},
       {{2, 0, 1, 2, 0}},
       {{0, 0, 0, 0, 0}},
       TA + "XX" + E + TB + "X" + E + TA + "XX" + E},
      {"page colour runs close the tag",
       {{A, P, P, B}},
       {{1, 2, 0, 1}},
       {{0, 0, 0, 2}},
       TA + "X" + E + "XX" + TB + "X" + E},
      {"mark 2 at a row start drops the closing",
       {{A, P}, {B, B}},
       {{1, 0}, {2, 0}},
       {{0, 0}, {2, 0}},
       TA + "X<br>\r\n" + TB + "XX" + E},
      {"mark 0 at a row start closes first",
       {{A, P}, {B, B}},
       {{1, 0}, {2, 0}},
       {{0, 0}, {0, 0}},
       TA + "X" + E + BR + TB + "XX" + E},
      {"mark 1 at a row start keeps the tag open",
       {{A, B}, {A, C}},
       {{1, 1}, {1, 1}},
       {{0, 0}, {1, 0}},
       TA + "X" + E + TB + "X" + BR + TA + "X" + E + "X" + E},
      {"a pending mark at the row end closes",
       {{A, B}, {C, C}},
       {{1, 1}, {2, 0}},
       {{0, 1}, {0, 0}},
       TA + "X" + TB + "X" + E + BR + "XX" + E},
      {"a page colour at the next row start empties the closing",
       {{A, A}, {P, B}},
       {{2, 0}, {1, 1}},
       {{0, 0}, {0, 0}},
       TA + "XX" + E + BR + "X" + TB + "X" + E},
      {"the first cell's mark is pending from the start", {{A, B}}, {{1, 1}}, {{1, 0}}, "X" + E + TB + "X" + E},
      {"negative counts and marks other than 0, 1, 2 as written",
       {{A, B, A}},
       {{1, -1, 1}},
       {{0, 3, 0}},
       TA + "X" + E + TB + E + "X" + E},
  };
  for (const Case& c : cases) {
    FontArt f(static_cast<int>(c.colours[0].size()), static_cast<int>(c.colours.size()));
    f.map("c", c.colours);
    f.map("n", c.counts);
    f.map("marks", c.marks);
    ASSERT_EQ(f.call(), kDone) << c.what;
    EXPECT_EQ(f.added(), c.want) << c.what;
  }
}

TEST(ConvertFontArt, LineBreakForms) {
  for (int32_t form : {0, 1, 2}) {
    FontArt f(1, 2);
    f.p[kBreak] = form;
    ASSERT_EQ(f.call(), kDone);
    EXPECT_EQ(f.added(), TA + "X" + (form == 1 ? "<br>" : "<br>\r\n") + "X" + E) << "form " << form;
  }
}

TEST(ConvertFontArt, OpeningTags) {
  struct Case {
    const char* what;
    int32_t colour, style, names, no_hash;
    std::string quote, tag;
  };
  const Case cases[] = {
      {"digits", 0x112233, 0, 0, 0, "\"", "<font color=\"#112233\">"},
      {"digits without hash", 0x112233, 0, 0, 1, "\"", "<font color=\"112233\">"},
      {"a name", 0xFFFFFF, 0, 1, 0, "\"", "<font color=\"white\">"},
      {"no shorthand in style mode 0", 0xFFFFFF, 0, 0, 0, "", "<font color=#ffffff>"},
      {"high bits ignored in the text", 0x01112233, 0, 0, 0, "\"", "<font color=\"#112233\">"},
      {"solid, three digits", 0x112233, 1, 0, 0, "\"", "<font style=\"color:#123;background:#123\">"},
      {"solid, shorthand before names", 0xFFFFFF, 1, 1, 0, "\"", "<font style=\"color:#fff;background:#fff\">"},
      {"solid, red spared for its name", 0xFF0000, 1, 1, 0, "\"", "<font style=\"color:red;background:red\">"},
      {"solid, red without names", 0xFF0000, 1, 0, 0, "\"", "<font style=\"color:#f00;background:#f00\">"},
      {"solid, a full-table name", 0xFFD700, 5, 2, 0, "\"", "<font style=\"color:gold;background:gold\">"},
      {"solid, no hash and no quote", 0xAABBCD, 1, 0, 1, "", "<font color=aabbcd style=background:#aabbcd>"},
      {"solid, no hash with a quote", 0xAABBCD, 1, 0, 1, "\"", "<font style=\"color:#aabbcd;background:#aabbcd\">"},
      {"solid, shorthand even without hash", 0x112233, 1, 0, 1, "", "<font style=color:#123;background:#123>"},
      {"solid, a long quote", 0xAABBCD, 1, 0, 0, std::string(90, '\''),
       "<font style=" + std::string(90, '\'') + "color:#aabbcd;background:#aabbcd" + std::string(90, '\'') + ">"},
  };
  for (const Case& c : cases) {
    FontArt f(1, 1);
    f.rt.int_array("c", {c.colour});
    f.rt.text("q", 128, c.quote);
    f.p[kStyle] = c.style;
    f.p[kNames] = c.names;
    f.p[kNoHash] = c.no_hash;
    ASSERT_EQ(f.call(), kDone) << c.what;
    EXPECT_EQ(f.added(), c.tag + "X" + E) << c.what;
  }
}

TEST(ConvertFontArt, ClassNames) {
  struct Case {
    int mode;
    int32_t rank;
    std::string digits, letters, name;
  };
  std::string d101, l90;
  for (int i = 0; i < 101; ++i) d101 += static_cast<char>(0x21 + i);
  for (int i = 0; i < 90; ++i) l90 += static_cast<char>(0x21 + i);
  const Case cases[] = {
      {1, 0, kDigits37, kLetters27, "A"},
      {1, 26, kDigits37, kLetters27, "_"},
      {1, 27, kDigits37, kLetters27, "B0"},
      {1, 988, kDigits37, kLetters27, "_-"},
      {1, 989, kDigits37, kLetters27, "B00"},
      {2, 27, d101, l90, std::string(1, l90[27])},
      {2, 988, d101, l90, std::string{l90[9], d101[90]}},
      {2, 989, d101, l90, std::string{l90[9], d101[91]}},
  };
  for (const Case& c : cases)
    for (int32_t style : {0, 1}) {
      FontArt f(2, 1);
      f.map("c", {{B, C}});
      f.map("idx", {{0, 1}});
      f.rt.int_array("ranks", {c.rank, 0});
      f.rt.int_array("cnt", {3, 1});  // the second colour stays below the threshold
      f.rt.text("dig", 128, c.digits);
      f.rt.text("let", 128, c.letters);
      f.p[kClass] = c.mode;
      f.p[kThreshold] = 2;
      f.p[kStyle] = style;
      ASSERT_EQ(f.call(), kDone) << "rank " << c.rank;
      const std::string second = style == 0 ? TC : "<font style=\"color:#ccc;background:#ccc\">";
      EXPECT_EQ(f.added(), "<font class=\"" + c.name + "\">X" + E + second + "X" + E)
          << "mode " << c.mode << " rank " << c.rank << " style " << style;
    }
}

TEST(ConvertFontArt, EscapeStopsAfterTheFirstRowOnlyWithItsWindowInFront) {
  FontArt f(1, 3);
  f.rt.add_screen(1, 4, 4);
  f.rt.add_screen(2, 4, 4);
  f.p[kAbort] = 1;
  f.p[kProgress] = 0x77;
  f.rt.escape_down = true;
  f.rt.foreground_window = f.rt.window_of(1);
  EXPECT_EQ(f.call(), kEscaped);
  EXPECT_EQ(f.added(), TA + "X" + BR) << "the first row stays, its tag open";
  ASSERT_EQ(f.rt.messages.size(), 1u);
  EXPECT_EQ(f.rt.messages[0], (MessageRecord{handle_from_script(0x77), 0x405, 0, 0}));

  f.rt.messages.clear();
  f.rt.text("out", 256, "<p>");
  f.rt.foreground_window = f.rt.window_of(2);
  EXPECT_EQ(f.call(), kDone) << "another window in front";
  EXPECT_EQ(f.added(), TA + "X" + BR + "X" + BR + "X" + E);
  EXPECT_EQ(f.rt.messages.size(), 3u);
  EXPECT_TRUE(f.rt.repaints.empty());
}

TEST(ConvertFontArt, ExactCapacitiesAreEnough) {
  // The longest piece is the closing text with the second tag.
  const std::string text = "<p>" + TA + "XX" + E + TB + "X" + E;
  const std::string piece = E + TB;
  const auto run = [&](std::size_t out_bytes, std::size_t tmp_bytes) {
    FontArt f(3, 1);
    f.map("c", {{A, A, B}});
    f.map("n", {{2, 0, 1}});
    f.rt.text("out", out_bytes, "<p>");
    f.rt.text("tmp", tmp_bytes);
    const test::Snapshot before = test::snapshot(f.rt, {}, {"out", "tmp"});
    const int32_t status = f.call();
    if (status == kDone)
      EXPECT_EQ(f.rt.text("out"), text);
    else
      EXPECT_EQ(test::snapshot(f.rt, {}, {"out", "tmp"}), before);
    return status;
  };
  EXPECT_EQ(run(text.size() + 1, piece.size() + 1), kDone);
  EXPECT_EQ(run(text.size(), piece.size() + 1), kSizeMismatch);
  EXPECT_EQ(run(text.size() + 1, piece.size()), kSizeMismatch);
}

TEST(ConvertFontArt, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(FontArt&)> setup;
    int32_t want;
  };
  const Case cases[] = {
      {"parameter array of 10 elements", [](FontArt& f) { f.p.pop_back(); }, kSizeMismatch},
      {"abort screen that does not exist", [](FontArt& f) { f.p[kAbort] = 9; }, kUnsuitable},
      {"no columns", [](FontArt& f) { f.p[W] = 0; }, kSizeMismatch},
      {"negative columns", [](FontArt& f) { f.p[W] = -4; }, kSizeMismatch},
      {"output without an end", [](FontArt& f) { f.unterminated("out", 32); }, kSizeMismatch},
      {"character text without an end", [](FontArt& f) { f.unterminated("ch", 1); }, kSizeMismatch},
      {"quote text without an end", [](FontArt& f) { f.unterminated("q", 1); }, kSizeMismatch},
      {"colour map short", [](FontArt& f) { f.rt.int_array("c", 5, A); }, kSizeMismatch},
      {"colour map short for one row",
       [](FontArt& f) {
         f.p[H] = 1;
         f.map("n", {{0, 0, 1}});
         f.rt.int_array("c", 2, A);
       },
       kSizeMismatch},
      {"character count map short", [](FontArt& f) { f.rt.int_array("n", 5, 1); }, kSizeMismatch},
      {"nesting marks short", [](FontArt& f) { f.rt.int_array("marks", 5, 0); }, kSizeMismatch},
      {"index map short in class mode",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.rt.int_array("idx", 5, 0);
       },
       kSizeMismatch},
      {"index beyond the counts",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.rt.int_array("n", {1, 0, 0, 0, 0, 0});
         f.rt.int_array("idx", {1, 0, 0, 0, 0, 0});
       },
       kSizeMismatch},
      {"negative index",
       [](FontArt& f) {
         f.p[kClass] = 2;
         f.rt.int_array("idx", {-1, 0, 0, 0, 0, 0});
       },
       kSizeMismatch},
      {"index beyond the ranks",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.rt.int_array("cnt", {1, 1});
         f.map("c", {{A, B, A}, {B, A, B}});
         f.map("idx", {{0, 1, 0}, {1, 0, 1}});
       },
       kSizeMismatch},
      {"negative rank",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.rt.int_array("ranks", {-3});
       },
       kSizeMismatch},
      {"rank beyond the letters",
       [](FontArt& f) {
         f.p[kClass] = 2;
         f.rt.int_array("ranks", {27});
       },
       kSizeMismatch},
      {"digit alphabet without an end",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.unterminated("dig", 37);
       },
       kSizeMismatch},
  };
  for (const Case& c : cases) {
    FontArt f(3, 2);
    c.setup(f);
    f.rt.int_array("p", f.p);
    const test::Snapshot before = test::snapshot(f.rt, {}, kVars);
    EXPECT_EQ(f.call(), c.want) << c.what;
    EXPECT_EQ(test::snapshot(f.rt, {}, kVars), before) << c.what;
    EXPECT_TRUE(f.rt.messages.empty()) << c.what;
  }
}

TEST(ConvertFontArt, NoRowsWriteNothingAndReadNothing) {
  for (int32_t rows : {0, -2}) {
    FontArt f(3, 2);
    f.p[H] = rows;
    f.p[W] = -9;
    for (const char* v : {"c", "n", "idx", "ranks", "cnt", "marks"}) f.rt.int_array(v, 0, 0);
    f.unterminated("out", 8);
    f.rt.int_array("p", f.p);
    const test::Snapshot before = test::snapshot(f.rt, {}, kVars);
    EXPECT_EQ(f.call(), kDone);
    EXPECT_EQ(test::snapshot(f.rt, {}, kVars), before);
  }
}

TEST(ConvertFontArt, ChecksOnlyWhatTheCallReads) {
  struct Case {
    const char* what;
    std::function<void(FontArt&)> setup;
  };
  const Case cases[] = {
      {"census and alphabets unused without classes",
       [](FontArt& f) {
         f.rt.int_array("idx", 1, -1);
         f.rt.int_array("cnt", 0, 0);
         f.rt.int_array("ranks", 0, 0);
         f.unterminated("dig", 1);
       }},
      {"no tag is made for the page colour",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.p[kPage] = A;
         f.rt.int_array("idx", 1, -1);
       }},
      {"ranks and alphabets unused below the threshold",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.p[kThreshold] = 5;
         f.rt.int_array("ranks", {-1});
         f.unterminated("let", 1);
       }},
      {"colour map unused by one row without characters",
       [](FontArt& f) {
         f.p[H] = 1;
         f.map("n", {{0, 0, 0}});
         f.rt.int_array("c", 0, 0);
       }},
      {"a tag carried across the line ends needs one index",
       [](FontArt& f) {
         f.p[kClass] = 1;
         f.map("n", {{3, 0, 0}, {3, 0, 0}});
         f.rt.int_array("idx", {0, -7, -7, -7, -7, -7});
       }},
  };
  for (const Case& c : cases) {
    FontArt f(3, 2);
    c.setup(f);
    EXPECT_EQ(f.call(), kDone) << c.what;
  }
}

// The command written the straightforward way, rule by rule, over
// maps read in place.
std::string reference_font_art(const std::vector<int32_t>& p, const std::vector<int32_t>& colour,
                               const std::vector<int32_t>& counts, const std::vector<int32_t>& marks,
                               const std::vector<int32_t>& idx, const std::vector<int32_t>& ranks,
                               const std::vector<int32_t>& cnt, const std::string& ch, const std::string& q,
                               const std::string& dig, const std::string& let) {
  const int w = p[W], h = p[H];
  const auto at = [&](const std::vector<int32_t>& m, int x, int y) { return m[static_cast<std::size_t>(x * h + y)]; };
  const char* qc = q.c_str();
  const auto name_of = [&](const std::string& text) -> std::string {
    if (p[kNames] == 0) return "";
    if (text == "ffffff") return "white";
    if (text == "ff0000") return "red";
    if (text == "000000") return "black";
    if (text == "00ffff") return p[kNames] == 2 ? "cyan" : "aqua";
    return "";
  };
  const auto tag = [&](int x, int y) {
    char buf[512];
    const int32_t v = at(colour, x, y);
    if (p[kClass] != 0) {
      const int32_t i = at(idx, x, y);
      if (cnt[static_cast<std::size_t>(i)] >= p[kThreshold]) {
        long r = ranks[static_cast<std::size_t>(i)];
        const bool b37 = p[kClass] == 1;
        const long base = b37 ? 37 : 101, off = b37 ? 10 : 11;
        const int k = b37 ? (r <= 26 ? 0 : r <= 988 ? 1 : r <= 36582 ? 2 : 3) : (r <= 89 ? 0 : r <= 9078 ? 1 : 2);
        std::string digits(static_cast<std::size_t>(k), ' ');
        for (int j = k - 1; j >= 0; --j) {
          r += off;
          digits[static_cast<std::size_t>(j)] = dig[static_cast<std::size_t>(r % base)];
          r /= base;
        }
        std::snprintf(buf, sizeof buf, "<font class=%s%s%s>", qc,
                      (std::string(1, let[static_cast<std::size_t>(r)]) + digits).c_str(), qc);
        return std::string(buf);
      }
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", v >> 16 & 255, v >> 8 & 255, v & 255);
    const std::string name = name_of(text);
    if (p[kStyle] == 0) {
      const std::string prefix = !name.empty() || p[kNoHash] != 0 ? "" : "#";
      std::snprintf(buf, sizeof buf, "<font color=%s%s%s%s>", qc, prefix.c_str(), name.empty() ? text : name.c_str(),
                    qc);
    } else if (text[0] == text[1] && text[2] == text[3] && text[4] == text[5] &&
               !(p[kNames] != 0 && std::string(text) == "ff0000")) {
      const char three[4] = {text[0], text[2], text[4], '\0'};
      std::snprintf(buf, sizeof buf, "<font style=%scolor:%s%s;background:%s%s%s>", qc, "#", three, "#", three, qc);
    } else if (!name.empty()) {
      std::snprintf(buf, sizeof buf, "<font style=%scolor:%s;background:%s%s>", qc, name.c_str(), name.c_str(), qc);
    } else if (p[kNoHash] != 0 && q.empty()) {
      std::snprintf(buf, sizeof buf, "<font color=%s%s%s style=%sbackground:#%s%s>", qc, text, qc, qc, text, qc);
    } else {
      std::snprintf(buf, sizeof buf, "<font style=%scolor:#%s;background:#%s%s>", qc, text, text, qc);
    }
    return std::string(buf);
  };
  const std::string br = p[kBreak] == 1 ? "<br>" : "<br>\r\n";
  std::string out, closing;
  int32_t pending = at(marks, 0, 0);
  bool cont = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int32_t n = at(counts, x, y);
      if (n == 0) continue;
      if (at(colour, x, y) == p[kPage]) {
        out += closing;
        closing.clear();
      } else if (cont) {
      } else if (pending != 0) {
        if (x > 0) out += closing;
        pending = 0;
        closing = "</font>";
      } else {
        const std::string t = tag(x, y);
        pending = at(marks, x, y);
        if (pending == 1) {
          out += t;
        } else if (pending == 2) {
          out += t;
          pending = 0;
        } else {
          out += (x > 0 ? closing : "") + t;
        }
        closing = "</font>";
      }
      for (int32_t i = 0; i < n; ++i) out += ch;
      cont = false;
    }
    if (y == h - 1) {
      out += closing;
    } else {
      if (at(colour, w - 1, y) == at(colour, 0, y + 1)) {
        out += br;
        cont = true;
      } else {
        if (pending != 0) {
          out += closing + br;
        } else {
          const int32_t m = at(marks, 0, y + 1);
          if (m == 1) {
            out += br;
          } else if (m == 2) {
            out += br;
            closing.clear();
          } else {
            out += closing + br;
          }
        }
        cont = false;
      }
      if (at(colour, 0, y + 1) == p[kPage]) closing.clear();
    }
  }
  return out;
}

TEST(ConvertFontArt, MatchesTheStraightforwardFormOnRandomMaps) {
  test::Prng rng(51);
  const int32_t palette[] = {A, B, 0xFFFFFF, 0xFF0000, 0x112233, 0x00FFFF, P};
  std::string d101, l90;
  for (int i = 0; i < 101; ++i) d101 += static_cast<char>(0x21 + i);
  for (int i = 0; i < 90; ++i) l90 += static_cast<char>(0x21 + i);
  for (int round = 0; round < 400; ++round) {
    // Every fifth round crosses the blocks of rows the maps are read in, and
    // every seventh the chunks of columns.
    const int w = round % 7 == 3 ? 60 + static_cast<int>(rng.below(80)) : 1 + static_cast<int>(rng.below(6));
    const int h = round % 5 == 0 ? 17 + static_cast<int>(rng.below(24)) : 1 + static_cast<int>(rng.below(4));
    FontArt f(w, h);
    const std::size_t cells = static_cast<std::size_t>(w * h);
    const int colours = 1 + static_cast<int>(rng.below(7));
    std::vector<int32_t> colour(cells), counts(cells), marks(cells), idx(cells);
    for (std::size_t k = 0; k < cells; ++k) {
      colour[k] = palette[rng.below(static_cast<uint32_t>(colours))];
      counts[k] = static_cast<int32_t>(rng.below(3)) - (rng.below(15) == 0 ? 2 : 0);
      marks[k] = rng.below(3) == 0 ? static_cast<int32_t>(rng.below(4)) : 0;
      idx[k] = static_cast<int32_t>(rng.below(4));
    }
    const std::vector<int32_t> ranks = {0, 27, 988, 5000};
    std::vector<int32_t> cnt(4);
    for (int32_t& c : cnt) c = static_cast<int32_t>(rng.below(4));
    auto& p = f.p;
    p[kPage] = rng.below(2) == 0 ? P : B;
    p[kNames] = static_cast<int32_t>(rng.below(3));
    p[kNoHash] = static_cast<int32_t>(rng.below(2));
    p[kClass] = static_cast<int32_t>(rng.below(3));
    p[kThreshold] = static_cast<int32_t>(rng.below(4));
    p[kBreak] = static_cast<int32_t>(rng.below(3));
    p[kStyle] = static_cast<int32_t>(rng.below(3));
    const std::string q = rng.below(3) == 0 ? "" : "\"";
    const std::string ch = rng.below(2) == 0 ? "X" : "&#9608;";
    const std::string dig = p[kClass] == 1 ? kDigits37 : d101;
    const std::string let = p[kClass] == 1 ? kLetters27 : l90;
    f.rt.int_array("c", colour);
    f.rt.int_array("n", counts);
    f.rt.int_array("marks", marks);
    f.rt.int_array("idx", idx);
    f.rt.int_array("ranks", ranks);
    f.rt.int_array("cnt", cnt);
    f.rt.text("q", 64, q);
    f.rt.text("ch", 64, ch);
    f.rt.text("dig", 128, dig);
    f.rt.text("let", 128, let);
    f.rt.text("out", 1 << 20, "<p>");
    ASSERT_EQ(f.call(), kDone) << "round " << round;
    ASSERT_EQ(f.added(), reference_font_art(p, colour, counts, marks, idx, ranks, cnt, ch, q, dig, let))
        << "round " << round;
  }
}

TEST(ConvertFontArt, AllocationFailureWritesNothing) {
  FontArt f(2, 2);
  const test::Snapshot before = test::snapshot(f.rt, {}, kVars);
  test::allocation_failure_loop(
      [&](long n) {
        FailNthAlloc fail(n);
        const int32_t status = f.call();
        if (!fail.fired()) {
          EXPECT_EQ(status, kDone);
          return false;
        }
        EXPECT_EQ(status, kNoMemory) << "allocation " << n;
        EXPECT_EQ(test::snapshot(f.rt, {}, kVars), before) << "allocation " << n;
        return true;
      },
      "Convert_FontArt");
}

// Nesting_Check on a colour map given by its rows; marks start at 7 so that
// cells left unmarked show.
struct Nesting : test::Fixture {
  int32_t status = 0;
  Rows marks;
  Nesting(const Rows& colours, int32_t page, std::size_t marks_size = 0) : test::Fixture(1, 1) {
    const int h = static_cast<int>(colours.size()), w = static_cast<int>(colours[0].size());
    std::vector<int32_t> c(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) c[static_cast<std::size_t>(x * h + y)] = colours[y][x];
    int_array("c", c);
    int_array("m", std::vector<int32_t>(marks_size != 0 ? marks_size : c.size(), 7));
    status = call("Nesting_Check", {Arg::val(w), Arg::val(h), Arg::val(page), Arg::var("c"), Arg::var("m")});
    const auto m = rt.ints("m");
    marks.assign(static_cast<std::size_t>(h), std::vector<int32_t>(static_cast<std::size_t>(w)));
    if (m.size() == c.size())
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) marks[y][x] = m[static_cast<std::size_t>(x * h + y)];
  }
};

TEST(NestingCheck, MarksNestedRunsAndRunsAfterThePageColour) {
  struct Case {
    const char* what;
    Rows colours;
    int32_t page;
    int32_t status;
    Rows marks;
  };
  const Case cases[] = {
      {"a run between runs of one colour", {{A, A, B, A, A}}, P, 0, {{7, 7, 1, 7, 7}}},
      {"no background cells", {{A, B, C, A}}, P, 0, {{7, 7, 7, 7}}},
      {"runs after the page colour", {{P, P, A, B, P, A}}, P, -2, {{7, 7, 2, 7, 7, 2}}},
      {"the walk wraps from a row start to the row above", {{A, B}, {A, C}}, P, 0, {{7, 1}, {7, 7}}},
      {"a page colour at a row end", {{A, P}, {B, B}}, P, -1, {{7, 7}, {2, 7}}},
      {"a page colour run between one colour is not nested", {{B, P, B, A, B}}, P, -1, {{7, 7, 2, 1, 7}}},
      {"the page colour compares as a whole value", {{A, 0x01000000, A}}, P, 0, {{7, 1, 7}}},
  };
  for (const Case& c : cases) {
    Nesting n(c.colours, c.page);
    EXPECT_EQ(n.status, c.status) << c.what;
    EXPECT_EQ(n.marks, c.marks) << c.what;
  }
}

TEST(NestingCheck, RefusesWithZeroAndWritesNothing) {
  Nesting short_marks({{A, B}, {A, P}}, P, 3);
  EXPECT_EQ(short_marks.status, 0);
  EXPECT_EQ(std::vector<int32_t>(short_marks.rt.ints("m").begin(), short_marks.rt.ints("m").end()),
            std::vector<int32_t>(3, 7));

  Runtime rt;
  rt.int_array("c", {A, P});
  rt.int_array("m", 4, 7);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{2, 2}, {0, 5}, {5, -1}, {1, 1}}) {
    EXPECT_EQ(rt.call("Nesting_Check", {Arg::val(w), Arg::val(h), Arg::val(A), Arg::var("c"), Arg::var("m")}), 0)
        << w << " x " << h;
    EXPECT_EQ(std::vector<int32_t>(rt.ints("m").begin(), rt.ints("m").end()), std::vector<int32_t>(4, 7));
  }
  EXPECT_EQ(rt.call("Nesting_Check", {Arg::val(2), Arg::val(1), Arg::val(A).fail(-9), Arg::var("c"), Arg::var("m")}),
            -9);
}

// An empty character text repeated any number of times writes nothing, at
// once: the page is the tags of counts of one.
TEST(ConvertFontArt, AnEmptyCharacterTextIsNotRepeated) {
  std::string expected;
  for (const int32_t count : {1, INT32_MAX}) {
    FontArt f(9, 1);
    f.map("c", {{A, B, A, B, A, B, A, B, A}});
    f.rt.int_array("n", 9, count);
    f.rt.text("ch", 64, "");
    const double started = test::processor_seconds();
    ASSERT_EQ(f.call(), kDone);
    EXPECT_LT(test::processor_seconds() - started, 1.0);
    if (count == 1) expected = f.added();
    EXPECT_EQ(f.added(), expected);
  }
  EXPECT_EQ(expected, TA + E + TB + E + TA + E + TB + E + TA + E + TB + E + TA + E + TB + E + TA + E);
}

}  // namespace
}  // namespace tessera
