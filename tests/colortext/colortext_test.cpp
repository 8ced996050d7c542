// Colour text, short names, three-digit shorthand and class names, and the
// commands Color_Name and RRGGBB_to_RGB.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "colortext/colortext.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using namespace colortext;

// Tests the colour-text helpers by direct calls first, then the script commands through a Runtime.
// Small wrappers copy the input into local buffers and hand back what the helper left there, while
// marker bytes reveal a write past the end. Tables of cases cover names by mode, three-digit
// shortening, and class names built from a rank and two alphabets. For refused commands, a
// snapshot of the variables taken before the call must equal the one taken after it.
std::string text_of(std::uint32_t value) {
  char t[kColourTextBytes + 1];
  // With every byte set to x beforehand, the NUL that ends the returned text has to come from
  // make_colour_text, and the last byte serves as the guard.
  std::memset(t, 'x', sizeof t);
  make_colour_text(value, t);
  EXPECT_EQ(t[kColourTextBytes], 'x') << "seven bytes written, no more";
  return t;
}

TEST(ColourText, SixLowercaseDigitsFromTheThreeLowBytes) {
  EXPECT_EQ(text_of(0x000000), "000000");
  EXPECT_EQ(text_of(0xFF0000), "ff0000");
  EXPECT_EQ(text_of(0x0A0B0C), "0a0b0c");
  EXPECT_EQ(text_of(0xFFFFFF), "ffffff");
  EXPECT_EQ(text_of(0xFF123456), "123456") << "bits above the three low bytes are ignored";
  EXPECT_EQ(text_of(0x80ABCDEF), "abcdef");

  test::Prng rng(3);
  for (int i = 0; i < 2000; ++i) {
    // The random values run over the full 32 bits, so the loop also exercises the dropping of the
    // top byte.
    const std::uint32_t v = rng.below(0xFFFFFFFFu);
    char want[16];
    // Shifts bind tighter than &, so v >> 16 & 255 is the third byte from the bottom.
    std::snprintf(want, sizeof want, "%02x%02x%02x", v >> 16 & 255, v >> 8 & 255, v & 255);
    ASSERT_EQ(text_of(v), want) << std::hex << v;
  }
}

TEST(ColourText, ParseAcceptsOnlySixLowercaseDigits) {
  EXPECT_EQ(parse_colour_text("00ff7f"), 0x00FF7Fu);
  EXPECT_EQ(parse_colour_text("ffffff"), 0xFFFFFFu);
  // Most of these break one rule at a time: a wrong length, capitals, or a g beyond the hex
  // digits. The text with the leading space is six characters long, so its length alone would not
  // rule it out.
  for (const char* bad : {"", "fff", "00FF7F", "00ff7", "00ff7f0", "00ff7g", " 00ff7", "#00ff7f"})
    EXPECT_FALSE(parse_colour_text(bad)) << bad;
}

// The short-name tables as the system defines them.
struct NamedColour {
  const char* text;
  const char* name;
};
// 00ffff is left out because its name depends on the mode; TheTablesByMode checks it separately as
// aqua or cyan.
const NamedColour kBasicTable[] = {
    {"ffffff", "white"}, {"ffff00", "yellow"}, {"ff0000", "red"},    {"000000", "black"},  {"00ff00", "lime"},
    {"0000ff", "blue"},  {"008000", "green"},  {"000080", "navy"},   {"008080", "teal"},   {"808080", "gray"},
    {"808000", "olive"}, {"800080", "purple"}, {"800000", "maroon"}, {"c0c0c0", "silver"},
};
const NamedColour kAddedInMode2[] = {
    {"fffff0", "ivory"},  {"fffafa", "snow"},   {"ffe4c4", "bisque"}, {"ffd700", "gold"},  {"ffc0cb", "pink"},
    {"ffa500", "orange"}, {"ff7f50", "coral"},  {"ff6347", "tomato"}, {"faf0e6", "linen"}, {"fa8072", "salmon"},
    {"f5f5dc", "beige"},  {"f5deb3", "wheat"},  {"f0ffff", "azure"},  {"f0e68c", "khaki"}, {"ee82ee", "violet"},
    {"dda0dd", "plum"},   {"da70d6", "orchid"}, {"d2b48c", "tan"},    {"cd853f", "peru"},  {"a52a2a", "brown"},
    {"a0522d", "sienna"}, {"4b0082", "indigo"},
};

struct Lookup {
  int result;
  std::string text, prefix;
};
// At most seven characters are copied into eight zeroed bytes, so the text is always terminated.
// The prefix starts as "#", which lets a test see that a match empties it and a miss leaves it
// alone.
Lookup lookup(std::int32_t mode, const char* text) {
  char t[8] = {};
  char p[2] = "#";
  std::strncpy(t, text, 7);
  const int r = name_lookup(mode, t, p);
  return {r, t, p};
}

TEST(NameLookup, TheTablesByMode) {
  // The basic names hold in every nonzero mode tried, including the negative one.
  for (const NamedColour& c : kBasicTable)
    for (std::int32_t mode : {1, 2, 5, -1}) {
      const Lookup l = lookup(mode, c.text);
      EXPECT_EQ(l.result, 1) << c.text << " mode " << mode;
      EXPECT_EQ(l.text, c.name);
      EXPECT_EQ(l.prefix, "");
    }
  // Each added colour is looked up twice: mode 2 must name it, and mode 1 must leave both the text
  // and the prefix as they were.
  for (const NamedColour& c : kAddedInMode2) {
    const Lookup full = lookup(2, c.text);
    EXPECT_EQ(full.result, 1) << c.text;
    EXPECT_EQ(full.text, c.name);
    const Lookup basic = lookup(1, c.text);
    EXPECT_EQ(basic.result, 0) << c.text << " is a mode-2 name";
    EXPECT_EQ(basic.text, c.text);
    EXPECT_EQ(basic.prefix, "#");
  }
  EXPECT_EQ(lookup(1, "00ffff").text, "aqua");
  // Mode 7 still answers aqua, so cyan belongs to mode 2 itself and not to every mode from 2
  // upwards.
  EXPECT_EQ(lookup(7, "00ffff").text, "aqua");
  EXPECT_EQ(lookup(2, "00ffff").text, "cyan");
}

TEST(NameLookup, OnlyExactSixDigitTextsMatch) {
  struct Case {
    std::int32_t mode;
    const char* text;
  };
  const Case cases[] = {
      {0, "ffffff"},  // mode 0: no names
      {1, "FFFFFF"}, {1, "fff"},    {1, "ffffff0"}, {1, "ffffffff"},
      {1, ""},       {1, "ff00ff"}, {2, "ff00ff"},  // fuchsia is longer than six letters
      {1, "f0f8ff"}, {2, "123456"}, {2, "ffd70"},
  };
  for (const Case& c : cases) {
    const Lookup l = lookup(c.mode, c.text);
    EXPECT_EQ(l.result, 0) << c.text << " mode " << c.mode;
    // The expected text is cut to seven characters because lookup copies no more: ffffffff comes
    // back as fffffff, which is still one digit too long to match.
    EXPECT_EQ(l.text, std::string(c.text).substr(0, 7));
    EXPECT_EQ(l.prefix, "#");
  }
  EXPECT_EQ(short_name_of_value(1, 0xAB000080), "navy") << "values name by their three low bytes";
  // Without names, the by-value form answers with an empty string.
  EXPECT_EQ(short_name_of_value(0, 0x000080), "");
}

TEST(ThreeDigitShorthand, PairsEqualAndTheRedException) {
  struct Case {
    std::int32_t mode;
    const char* text;
    int result;
    const char* after;
  };
  // Digits are compared in pairs from the start, so aabbcc becomes abc, while abbccd stays because
  // its equal neighbours straddle the pairs. ff0000 shortens to f00 in mode 0 but is kept in modes
  // 1, 5 and -1. Equal pairs are not enough by themselves: gg0000 and AABBCC are refused for their
  // characters.
  const Case cases[] = {
      {0, "aabbcc", 1, "abc"},      {0, "aabbcd", 0, "aabbcd"}, {1, "aabbcc", 1, "abc"},
      {0, "ff0000", 1, "f00"},      {1, "ff0000", 0, "ff0000"}, {5, "ff0000", 0, "ff0000"},
      {-1, "ff0000", 0, "ff0000"},  {1, "ffffff", 1, "fff"},    {2, "000000", 1, "000"},
      {0, "abbccd", 0, "abbccd"},   {0, "AABBCC", 0, "AABBCC"}, {0, "aabbc", 0, "aabbc"},
      {0, "aabbccd", 0, "aabbccd"}, {0, "aa", 0, "aa"},         {0, "", 0, ""},
      {0, "abc", 0, "abc"},         {0, "gg0000", 0, "gg0000"},
  };
  for (const Case& c : cases) {
    char t[8] = {};  // zeroed, as a script's fresh variable
    // strncpy adds no NUL after seven copied characters, as with aabbccd, so the zeroed eighth
    // byte has to end the text.
    std::strncpy(t, c.text, 7);
    EXPECT_EQ(three_digit_shorthand(c.mode, t), c.result) << c.text << " mode " << c.mode;
    EXPECT_STREQ(t, c.after) << c.text << " mode " << c.mode;
  }
}

// Class names, as indexes into the alphabets.
struct ClassCase {
  std::int32_t mode;
  std::int64_t rank;
  // An index into the first-letter alphabet; the entries of digits index the other alphabet,
  // leftmost character first.
  std::size_t letter;
  std::vector<std::size_t> digits;
};

std::string alphabet(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(33 + i);  // distinct printable characters
  return s;
}

TEST(ClassName, RanksAcrossTheDigitCounts) {
  // One-letter names come first and may use letter 0; longer names start from letter 1. In mode 1
  // that gives 27 ranks of one letter, then 26 x 37 = 962 with one digit, so 988 is the last of
  // those and 989 the first with two. Mode 2 has 90 single letters, then 89 x 101 = 8989 ranks,
  // which puts the first two-digit name at 9079. Rank 988 there is 988 - 90 = 898 = 8 x 101 + 90:
  // letter 9, digit 90.
  const ClassCase cases[] = {
      {1, 0, 0, {}},
      {1, 26, 26, {}},
      {1, 27, 1, {0}},
      {1, 988, 26, {36}},
      {1, 989, 1, {0, 0}},
      {1, 36582, 26, {36, 36}},
      {1, 36583, 1, {0, 0, 0}},
      {1, 1353560, 26, {36, 36, 36}},
      {1, 1353561, 1, {0, 0, 0, 0}},
      {1, 50081746, 26, {36, 36, 36, 36}},
      {2, 0, 0, {}},
      {2, 26, 26, {}},
      {2, 27, 27, {}},
      {2, 89, 89, {}},
      {2, 90, 1, {0}},
      {2, 988, 9, {90}},
      {2, 989, 9, {91}},
      {2, 9078, 89, {100}},
      {2, 9079, 1, {0, 0}},
      {2, 916967, 89, {100, 100}},
      {2, 916968, 1, {0, 0, 0}},
      {2, 92613756, 89, {100, 100, 100}},
      {0, 90, 1, {0}},  // every class mode other than 1 counts in base 101
      {-3, 90, 1, {0}},
  };
  for (const ClassCase& c : cases) {
    const std::string digits = alphabet(c.mode == 1 ? 37 : 101);
    const std::string letters = alphabet(c.mode == 1 ? 27 : 90);
    std::string want(1, letters[c.letter]);
    for (std::size_t d : c.digits) want += digits[d];
    // The extra byte means that out[n] exists even for a name of the greatest length.
    char out[kLongestClassName + 1];
    std::memset(out, '~', sizeof out);
    const std::size_t n = write_class_name(c.mode, c.rank, digits, letters, out);
    EXPECT_EQ(std::string(out, n), want) << "mode " << c.mode << " rank " << c.rank;
    EXPECT_EQ(out[n], '~') << "no NUL, nothing past the name";
    // The length is also computed without writing a name, and the two answers must agree for a
    // caller to reserve the right space.
    EXPECT_EQ(class_name_length(c.mode, c.rank, digits.size(), letters.size()), want.size());
  }
}

TEST(ClassName, NameableRanksAndShortAlphabets) {
  struct Case {
    std::int32_t mode;
    std::int64_t rank;
    std::size_t digit_length, letter_length;
    bool nameable;
  };
  // The mode fixes which letter and digits a rank needs, and the alphabets have to reach that far.
  // With five digits in mode 1, rank 31 is letter 1 with digit 4, the last one available, and rank
  // 32 would need digit 5. For rank 2147483647, (2147483647 - 1353561) / 37^4 is 1145, so the
  // first letter is number 1146: within an alphabet of 2000, far outside one of 27.
  const Case cases[] = {
      {1, 50081746, 37, 27, true},
      {1, 50081747, 37, 27, false},
      {2, 92613756, 101, 90, true},
      {2, 92613757, 101, 90, false},
      {1, -1, 37, 27, false},
      {2, -1, 101, 90, false},
      {1, 2147483647, 37, 27, false},
      {1, 2147483647, 37, 2000, true},  // a longer first-letter alphabet
      {1, 26, 0, 27, true},
      {1, 26, 37, 26, false},
      {1, 27, 1, 2, true},
      {1, 31, 5, 27, true},
      {1, 32, 5, 27, false},
      {1, 2, 37, 3, true},
      {1, 3, 37, 3, false},
      {1, 0, 0, 1, true},
      {1, 0, 0, 0, false},
      {2, 89, 0, 90, true},
      {2, 90, 0, 90, false},
      {2, 100, 11, 2, true},
      {2, 101, 11, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(class_rank_nameable(c.mode, c.rank, c.digit_length, c.letter_length), c.nameable)
        << "mode " << c.mode << " rank " << c.rank << " alphabets " << c.digit_length << ", " << c.letter_length;
}

TEST(ClassName, DistinctNamesForConsecutiveRanks) {
  for (std::int32_t mode : {1, 2}) {
    const std::string digits = alphabet(mode == 1 ? 37 : 101);
    const std::string letters = alphabet(mode == 1 ? 27 : 90);
    std::set<std::string> seen;
    std::size_t previous = 1;
    // 40000 ranks carry mode 1 past 36583, where names reach three digits, and mode 2 past 9079,
    // where they reach two, so the changes of length are covered as well.
    for (std::int64_t rank = 0; rank < 40000; ++rank) {
      char out[kLongestClassName];
      const std::size_t n = write_class_name(mode, rank, digits, letters, out);
      ASSERT_GE(n, previous) << "names never get shorter";
      ASSERT_TRUE(seen.emplace(out, n).second) << "mode " << mode << " rank " << rank;
      previous = n;
    }
  }
}

// --- The commands --------------------------------------------------------

TEST(ColorName, NamesAndPrefixes) {
  struct Case {
    std::int32_t mode, prefix_choice;
    const char* text;
    std::int32_t status;
    const char* after;
    const char* prefix;
  };
  // The status tells whether a name was put in, not whether the prefix was written. A match
  // empties the prefix whatever the choice; without a match, choice 1 empties it, and choices 0
  // and 5 make it "#".
  const Case cases[] = {
      {1, 0, "00ffff", -1, "aqua", ""},   {2, 0, "00ffff", -1, "cyan", ""},  {1, 1, "00ffff", -1, "aqua", ""},
      {1, 0, "ffd700", 0, "ffd700", "#"}, {2, 0, "ffd700", -1, "gold", ""},  {2, 1, "ffd700", -1, "gold", ""},
      {0, 0, "ffffff", 0, "ffffff", "#"}, {0, 1, "ffffff", 0, "ffffff", ""}, {1, 1, "123456", 0, "123456", ""},
      {1, 5, "FFFFFF", 0, "FFFFFF", "#"}, {1, 0, "fff", 0, "fff", "#"},
  };
  for (const Case& c : cases) {
    Runtime rt;
    rt.text("c", 8, c.text);
    rt.text("p", 2, "?");  // overwritten first, in every mode
    EXPECT_EQ(rt.call("Color_Name", {Arg::val(c.mode), Arg::val(c.prefix_choice), Arg::var("c"), Arg::var("p")}),
              c.status)
        << c.text << " mode " << c.mode;
    EXPECT_EQ(rt.text("c"), c.after);
    EXPECT_EQ(rt.text("p"), c.prefix);
  }
}

TEST(RRGGBBToRGB, ShortensAndSparesRed) {
  struct Case {
    std::int32_t mode;
    const char* text;
    std::int32_t status;
    const char* after;
  };
  // A shortened text gives -1 and an untouched one 0, where three_digit_shorthand returns 1 and 0.
  // The exception for ff0000 outside mode 0 holds here too.
  const Case cases[] = {
      {1, "ff0000", 0, "ff0000"}, {0, "ff0000", -1, "f00"}, {5, "ff0000", 0, "ff0000"}, {0, "aabbcc", -1, "abc"},
      {0, "aabbcd", 0, "aabbcd"}, {1, "ffffff", -1, "fff"}, {0, "aa", 0, "aa"},         {0, "AABBCC", 0, "AABBCC"},
  };
  for (const Case& c : cases) {
    Runtime rt;
    rt.text("c", 8, c.text);
    EXPECT_EQ(rt.call("RRGGBB_to_RGB", {Arg::val(c.mode), Arg::var("c")}), c.status) << c.text << " mode " << c.mode;
    EXPECT_EQ(rt.text("c"), c.after);
  }
}

void fill_without_nul(Runtime& rt, const std::string& name, const char* text) {
  auto b = rt.bytes(name);
  // The text repeats until every byte is overwritten, the old NUL included. It must not be empty,
  // since its length is the divisor.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(text[i % std::strlen(text)]);
}

TEST(ColourTextCommands, RefusalsReturnZeroAndWriteNothing) {
  struct Case {
    const char* what;
    std::size_t colour_capacity, prefix_capacity;
    bool colour_terminated;
    std::vector<Arg> args;
    const char* command;
  };
  // The variables are too small or lack a NUL. In the first case tan is no colour text, so the
  // prefix would be "#", and that needs two bytes with its NUL. In the Color_Code case with tan,
  // the name fits four bytes exactly but its replacement needs seven.
  const Case cases[] = {
      {"Color_Name: prefix variable of one byte for \"#\"",
       8,
       1,
       true,
       {Arg::val(1), Arg::val(0), Arg::var("c"), Arg::var("p")},
       "Color_Name"},
      {"Color_Name: colour text without an end",
       6,
       2,
       false,
       {Arg::val(1), Arg::val(0), Arg::var("c"), Arg::var("p")},
       "Color_Name"},
      {"RRGGBB_to_RGB: colour text without an end", 6, 2, false, {Arg::val(0), Arg::var("c")}, "RRGGBB_to_RGB"},
      {"Color_Code: \"tan\" in four bytes", 4, 2, true, {Arg::var("c"), Arg::val(0)}, "Color_Code"},
      {"Color_Code: name without an end", 4, 2, false, {Arg::var("c"), Arg::val(0)}, "Color_Code"},
  };
  for (const Case& c : cases) {
    Runtime rt;
    // The name is cut to leave space for its NUL.
    rt.text("c", c.colour_capacity, std::string("tan").substr(0, c.colour_capacity - 1));
    if (!c.colour_terminated) fill_without_nul(rt, "c", "aa");
    rt.text("p", c.prefix_capacity, "");
    // Written as a raw byte because a one-byte variable has no space for a character and a NUL. It
    // makes an emptied prefix visible in the snapshot.
    rt.bytes("p")[0] = '?';
    const test::Snapshot before = test::snapshot(rt, {}, {"c", "p"});
    EXPECT_EQ(rt.call(c.command, c.args), 0) << c.what;
    EXPECT_EQ(test::snapshot(rt, {}, {"c", "p"}), before) << c.what;
  }

  // Exact sizes are enough, and the colour text is read only for a lookup.
  Runtime rt;
  // Six bytes without a NUL are refused in name mode 1 above, yet accepted here, since mode 0
  // looks nothing up. One byte is enough for the empty prefix.
  rt.text("c", 6);
  fill_without_nul(rt, "c", "ab");
  rt.text("p", 1);
  EXPECT_EQ(rt.call("Color_Name", {Arg::val(0), Arg::val(1), Arg::var("c"), Arg::var("p")}), 0);
  EXPECT_EQ(rt.text("p"), "");
  rt.text("p", 2, "?");
  EXPECT_EQ(rt.call("Color_Name", {Arg::val(0), Arg::val(0), Arg::var("c"), Arg::var("p")}), 0);
  EXPECT_EQ(rt.text("p"), "#") << "name mode 0 writes the prefix without reading the colour text";
  // Seven bytes are the exact need of the new text: six digits and the NUL.
  rt.text("c", 7, "tan");
  EXPECT_EQ(rt.call("Color_Code", {Arg::var("c"), Arg::val(0)}), -1);
  EXPECT_EQ(rt.text("c"), "d2b48c");
}

}  // namespace
}  // namespace tessera
