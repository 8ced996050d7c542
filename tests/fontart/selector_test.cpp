// Convert_Selector and Convert_Selector_FA: rule texts, class names by rank,
// the colour forms, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// The index of a character is its digit value: '0' is 0 and '_' is 36, which makes 37 digits for
// names in class mode 1.
const std::string kDigits37 = "0123456789abcdefghijklmnopqrstuvwxyz_";
// Indexed by rank from 1, so 'b' is the first name used and 'A', at index 26, the last of one
// letter; index 0 is still needed to keep the positions right.
const std::string kLetters27 = "abcdefghijklmnopqrstuvwxyzA";

// The order is the argument order of both commands, so it must not be changed on its own.
const std::vector<std::string> kVars = {"p", "tmp", "out", "table", "name", "digits", "letters"};
// The variables a call may write (the parameter array is made by each call).
const std::vector<std::string> kWritable = {"tmp", "out", "table", "name", "digits", "letters"};

// A colour table whose slot i holds slots[i] (slot 0 is never read), and the
// seven variables of a call; the fixture's screens are 1 x 1 and not read.
struct Fixture : test::Fixture {
  // The two alphabets get one byte more than their text, which leaves room for the closing NUL.
  // The table gets eight bytes per slot, slot 0 included.
  explicit Fixture(const std::vector<std::string>& slots, const std::string& digits = kDigits37,
                   const std::string& letters = kLetters27)
      : test::Fixture(1, 1) {
    text("tmp", 256);
    text("out", 1 << 14, "<style>");
    text("name", 16);
    text("digits", digits.size() + 1, digits);
    text("letters", letters.size() + 1, letters);
    set_table(slots, 8 * slots.size());
  }
  // Also called by tests to replace the table with a tighter one. The copy stops at the capacity,
  // but capacity - 8 * i is unsigned, so the capacity must reach at least the start of the last
  // slot.
  void set_table(const std::vector<std::string>& slots, std::size_t capacity) {
    text("table", capacity);
    auto b = rt.bytes("table");
    for (std::size_t i = 0; i < slots.size(); ++i)
      std::memcpy(b.data() + 8 * i, slots[i].data(), std::min<std::size_t>(slots[i].size(), capacity - 8 * i));
  }
  // Makes "p" afresh from the given values, then passes the seven variables by name. A snapshot to
  // be compared across a call must therefore leave "p" out.
  std::int32_t call(const char* command, std::vector<std::int32_t> p) {
    int_array("p", std::move(p));
    std::vector<Arg> args;
    for (const std::string& v : kVars) args.push_back(Arg::var(v));
    return test::Fixture::call(command, args);
  }
  // Drops the seven characters of "<style>", the text already in "out", since the commands append
  // to it.
  std::string added() { return rt.text("out").substr(7); }
};

const std::vector<std::string> kThree = {"", "ffffff", "ff0000", "123456"};
// Their rules with names on, class mode 1 and layout 0.
const std::string kThreeRules = ".b {background:#fff}\r\n.c {background:red}\r\n.d {background:#123456}\r\n";

TEST(ConvertSelector, RulesByLayoutAndNames) {
  struct Case {
    std::vector<std::int32_t> p;  // count, name mode, class mode, layout, no separator
    const char* want;
  };
  // Layout 0 puts a space before the brace, 1 drops both the space and the line end, and 2 uses a
  // tab unless the last parameter is 1. Layout 7 is expected to act as 2 does there.
  const Case cases[] = {
      {{3, 1, 1, 0, 0}, kThreeRules.c_str()},
      {{3, 0, 1, 0, 0}, ".b {background:#fff}\r\n.c {background:#f00}\r\n.d {background:#123456}\r\n"},
      {{3, 1, 1, 1, 0}, ".b{background:#fff}.c{background:red}.d{background:#123456}"},
      {{3, 1, 1, 2, 0}, ".b\t{background:#fff}\r\n.c\t{background:red}\r\n.d\t{background:#123456}\r\n"},
      {{3, 1, 1, 2, 1}, ".b{background:#fff}\r\n.c{background:red}\r\n.d{background:#123456}\r\n"},
      {{3, 1, 1, 7, 1}, ".b{background:#fff}\r\n.c{background:red}\r\n.d{background:#123456}\r\n"},
      {{1, 1, 1, 0, 0}, ".b {background:#fff}\r\n"},
  };
  for (const Case& c : cases) {
    Fixture f(kThree);
    ASSERT_EQ(f.call("Convert_Selector", c.p), kDone);
    EXPECT_EQ(f.added(), c.want) << "layout " << c.p[3] << " name mode " << c.p[1];
  }
}

TEST(ConvertSelectorFA, RulesByFlags) {
  struct Case {
    std::vector<std::int32_t> p;  // count, name mode, class mode, line end, compact, background
    const char* want;
  };
  // The spaced form changes with the background flag: alone, the colour has a space after its
  // colon and a closing semicolon; with a background, the one space inside the braces stands
  // between the two declarations.
  const Case cases[] = {
      {{2, 1, 1, 0, 0, 1}, ".b {color:#fff; background:#fff}\r\n.c {color:red; background:red}\r\n"},
      {{2, 1, 1, 0, 0, 0}, ".b {color: #fff;}\r\n.c {color: red;}\r\n"},
      {{2, 1, 1, 0, 1, 0}, ".b{color:#fff}\r\n.c{color:red}\r\n"},
      {{2, 1, 1, 0, 1, 1}, ".b{color:#fff;background:#fff}\r\n.c{color:red;background:red}\r\n"},
      {{2, 0, 1, 1, 0, 0}, ".b {color: #fff;}.c {color: #f00;}"},
      {{2, 0, 1, 1, 1, 1}, ".b{color:#fff;background:#fff}.c{color:#f00;background:#f00}"},
  };
  for (const Case& c : cases) {
    Fixture f(kThree);
    ASSERT_EQ(f.call("Convert_Selector_FA", c.p), kDone);
    EXPECT_EQ(f.added(), c.want) << "compact " << c.p[4] << " background " << c.p[5];
  }
}

TEST(ConvertSelector, ColourForms) {
  // Shorthand comes first, so white is "#fff" even with names on; a name is
  // found only for a six-digit text; a slot gives at most seven characters.
  struct Case {
    std::int32_t name_mode;
    std::string slot;
    const char* background;
  };
  // The name mode selects which names count: "ffd700" stays hex in mode 1 but is "gold" in mode 2.
  // Upper-case "FFFFFF" is not shortened, and short or empty slots are copied as they are after
  // the '#'.
  const Case cases[] = {
      {1, "ffffff", "#fff"},    {2, "000000", "#000"},       {1, "ff0000", "red"},     {5, "ff0000", "red"},
      {0, "ff0000", "#f00"},    {1, "c0c0c0", "silver"},     {1, "ffd700", "#ffd700"}, {2, "ffd700", "gold"},
      {2, "00ffff", "#0ff"},    {1, "aabbcc", "#abc"},       {1, "aabbcd", "#aabbcd"}, {1, "123456", "#123456"},
      {1, "FFFFFF", "#FFFFFF"}, {1, "abcdefgh", "#abcdefg"}, {1, "ab", "#ab"},         {1, "", "#"},
  };
  for (const Case& c : cases) {
    // "abcdefgh" fills all eight bytes of its slot and leaves no NUL, so the seven-character limit
    // alone ends the text.
    Fixture f({"", c.slot});
    ASSERT_EQ(f.call("Convert_Selector", {1, c.name_mode, 1, 0, 0}), kDone);
    EXPECT_EQ(f.added(), std::string(".b {background:") + c.background + "}\r\n")
        << c.slot << " name mode " << c.name_mode;
  }
}

TEST(ConvertSelector, ClassNamesByRankScratchAndNameVariable) {
  // Ranks 1 to 30 need 31 slots, as slot 0 has no rank.
  std::vector<std::string> slots(31, "123456");
  Fixture f(slots);
  ASSERT_EQ(f.call("Convert_Selector", {30, 0, 1, 1, 0}), kDone);
  std::string want;
  for (int i = 1; i <= 26; ++i) want += '.' + kLetters27.substr(i, 1) + "{background:#123456}";
  // Rank 27 is the first past the single letters and starts again at 'b' with digit '0', so rank
  // 30 is "b3".
  want += ".b0{background:#123456}.b1{background:#123456}.b2{background:#123456}.b3{background:#123456}";
  EXPECT_EQ(f.added(), want);
  EXPECT_EQ(f.rt.text("tmp"), ".b3{background:#123456}") << "the scratch text holds the last rule";
  EXPECT_EQ(f.rt.text("name"), "b3") << "the class-name variable holds the last name";

  // Other class modes count in base 101: rank 90 is the first with a digit.
  std::string digits101, letters90;
  // The codes run from 33 to 133, so no byte is zero and the alphabet is not cut short. The
  // letters start at '#' instead of '!', so a mix-up of the two alphabets would show: rank 90 must
  // be "$!".
  for (int i = 0; i < 101; ++i) digits101 += static_cast<char>('!' + i);
  for (int i = 0; i < 90; ++i) letters90 += static_cast<char>('#' + i);
  Fixture g(std::vector<std::string>(91, "0a0b0c"), digits101, letters90);
  ASSERT_EQ(g.call("Convert_Selector_FA", {90, 0, 2, 1, 1, 0}), kDone);
  EXPECT_EQ(g.rt.text("name"), std::string() + letters90[1] + digits101[0]);
  EXPECT_EQ(g.rt.text("tmp"), '.' + g.rt.text("name") + "{color:#0a0b0c}");
  // One rule takes 17 characters here, so 19 cover the first rule and the start of the second,
  // which proves that ranks 1 and 2 follow each other without a line end.
  EXPECT_EQ(g.added().substr(0, 19), '.' + letters90.substr(1, 1) + "{color:#0a0b0c}." + letters90.substr(2, 1));
}

TEST(ConvertSelector, CountBelowOneWritesNothing) {
  for (const char* command : {"Convert_Selector", "Convert_Selector_FA"})
    for (std::int32_t count : {0, -1}) {
      Fixture f(kThree);
      // Text placed in both variables beforehand would reveal a call that merely clears them.
      f.rt.text("tmp", 256, "keep");
      f.rt.text("name", 16, "keep");
      const test::Snapshot before = test::snapshot(f.rt, {}, kWritable);
      // Six parameters serve both commands; Convert_Selector needs five of them.
      EXPECT_EQ(f.call(command, {count, 1, 1, 0, 0, 0}), kDone);
      EXPECT_EQ(test::snapshot(f.rt, {}, kWritable), before) << command << " count " << count;
    }
}

TEST(ConvertSelector, ExactCapacitiesAreEnough) {
  const std::string& rules = kThreeRules;
  const std::string longest = ".d {background:#123456}\r\n";
  Fixture f(kThree);
  // Slot 3 starts at byte 24, so 31 bytes reach its seventh character at byte 30. One byte less is
  // refused below, although all six digits would still fit.
  f.set_table(kThree, 8 * 3 + 7);  // slot 3 read up to its seventh character
  f.rt.text("out", 7 + rules.size() + 1, "<style>");
  // The scratch text must hold the longest single rule, 25 characters and a NUL, not the whole
  // output.
  f.rt.text("tmp", longest.size() + 1);
  f.rt.text("name", 2);
  ASSERT_EQ(f.call("Convert_Selector", {3, 1, 1, 0, 0}), kDone);
  EXPECT_EQ(f.rt.text("out"), "<style>" + rules);
  EXPECT_EQ(f.rt.text("tmp"), longest);
}

TEST(ConvertSelector, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> p;
    void (*setup)(Fixture&);
    const char* command = "Convert_Selector";
  };
  const Case cases[] = {
      {"table one byte short", {3, 1, 1, 0, 0}, [](Fixture& f) { f.set_table(kThree, 8 * 3 + 6); }},
      {"output one byte short",
       {3, 1, 1, 0, 0},
       [](Fixture& f) { f.rt.text("out", 7 + kThreeRules.size(), "<style>"); }},
      {"scratch one byte short", {3, 1, 1, 0, 0}, [](Fixture& f) { f.rt.text("tmp", 25); }},
      {"class-name variable one byte short", {3, 1, 1, 0, 0}, [](Fixture& f) { f.rt.text("name", 1); }},
      {"output without an end",
       {3, 1, 1, 0, 0},
       [](Fixture& f) {
         // With every byte set to 'x' there is no NUL to show where the new rules should be
         // appended.
         auto b = f.rt.bytes("out");
         std::fill(b.begin(), b.end(), 'x');
       }},
      {"first-letter alphabet too short for rank 3",
       {3, 1, 1, 0, 0},
       [](Fixture& f) { f.rt.text("letters", 4, "abc"); }},
      {"digit alphabet too short for rank 32",
       {32, 1, 1, 0, 0},
       [](Fixture& f) {
         // The table is enlarged to cover rank 32, so that the digit alphabet is the one thing too
         // small. Rank 27 takes digit 0, so rank 32 needs digit 5, while "01234" ends at digit 4.
         f.set_table(std::vector<std::string>(33, "123456"), 8 * 33);
         f.rt.text("digits", 6, "01234");
       }},
      {"base-101 names with base-37 alphabets",
       {90, 1, 2, 0, 0},
       [](Fixture& f) { f.set_table(std::vector<std::string>(91, "123456"), 8 * 91); }},
      {"parameter array of four elements", {3, 1, 1, 0}, [](Fixture&) {}},
      {"FA parameter array of five elements", {3, 1, 1, 0, 0}, [](Fixture&) {}, "Convert_Selector_FA"},
      {"FA table one byte short",
       {3, 1, 1, 0, 0, 1},
       [](Fixture& f) { f.set_table(kThree, 8 * 3 + 6); },
       "Convert_Selector_FA"},
  };
  for (const Case& c : cases) {
    Fixture f(kThree);
    c.setup(f);
    // Taken after the setup, so that its changes are not counted as writes by the call.
    const test::Snapshot before = test::snapshot(f.rt, {}, kWritable);
    EXPECT_EQ(f.call(c.command, c.p), kSizeMismatch) << c.what;
    EXPECT_EQ(test::snapshot(f.rt, {}, kWritable), before) << c.what;
  }
}

TEST(ConvertSelector, AlphabetWithoutNulUsesItsWholeCapacity) {
  Fixture f(kThree);
  // Four bytes filled with four letters leave no room for a NUL. Rank 3 needs index 3, the last
  // byte, so the call succeeds where "abc" with its NUL is refused.
  f.rt.text("letters", 4);
  auto b = f.rt.bytes("letters");
  std::memcpy(b.data(), "wxyz", 4);
  ASSERT_EQ(f.call("Convert_Selector", {3, 0, 1, 1, 0}), kDone);
  EXPECT_EQ(f.added(), ".x{background:#fff}.y{background:#f00}.z{background:#123456}");
}

TEST(ConvertSelector, UnknownCapacitiesAreTrusted) {
  Fixture f(kThree);
  f.rt.int_array("p", {3, 2, 1, 1, 1, 1});
  // The flags are cleared after "p" exists, and the arguments are built by hand because the
  // fixture's own call would make "p" again.
  for (const std::string& v : kVars) f.rt.set_capacity_known(v, false);
  std::vector<Arg> args;
  for (const std::string& v : kVars) args.push_back(Arg::var(v));
  ASSERT_EQ(f.rt.call("Convert_Selector_FA", args), kDone);
  EXPECT_EQ(f.added(),
            ".b{color:#fff;background:#fff}.c{color:red;background:red}"
            ".d{color:#123456;background:#123456}");
}

}  // namespace
}  // namespace tessera
