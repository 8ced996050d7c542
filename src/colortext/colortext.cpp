/*
 * Converts between six-digit colour text, CSS colour keywords, three-digit shorthand and short
 * class names, and fronts three of these conversions as host commands. One alphabetical keyword
 * table is the source of everything else: the digit strings, the two value-sorted short-name
 * tables and the first-letter index are derived from it at compile time, and static assertions
 * check the properties the lookups rely on. Colour to name goes through parsing and a binary
 * search; name to colour scans one letter group. The commands check the variables' capacity first,
 * then rewrite the text in place. Class names need a length check before they are written.
 */
#include "colortext/colortext.hpp"

#include <algorithm>
#include <optional>

#include "host/aliasing.hpp"
#include "host/text.hpp"

namespace tessera::colortext {
namespace {

// Short-name membership of a keyword: named in the basic table (name modes
// other than 0 and 2), in the full table (name mode 2), or neither.
enum : std::uint8_t { kNoShortName = 0, kBasic = 1, kFull = 2, kBoth = kBasic | kFull };

struct Keyword {
  std::string_view name;
  std::uint32_t value;
  // Bit set of the enum above, tested with &, so a kBoth keyword is found by either table's mask.
  std::uint8_t short_tables;
};

// The CSS colour keywords, in alphabetical order, with their short-name
// membership. aqua and cyan share 00ffff: aqua names it in the basic table,
// cyan in the full one.
constexpr Keyword kKeywords[] = {
    {"aliceblue", 0xf0f8ff, kNoShortName},
    {"antiquewhite", 0xfaebd7, kNoShortName},
    {"aqua", 0x00ffff, kBasic},
    {"aquamarine", 0x7fffd4, kNoShortName},
    {"azure", 0xf0ffff, kFull},
    {"beige", 0xf5f5dc, kFull},
    {"bisque", 0xffe4c4, kFull},
    {"black", 0x000000, kBoth},
    {"blanchedalmond", 0xffebcd, kNoShortName},
    {"blue", 0x0000ff, kBoth},
    {"blueviolet", 0x8a2be2, kNoShortName},
    {"brown", 0xa52a2a, kFull},
    {"burlywood", 0xdeb887, kNoShortName},
    {"cadetblue", 0x5f9ea0, kNoShortName},
    {"chartreuse", 0x7fff00, kNoShortName},
    {"chocolate", 0xd2691e, kNoShortName},
    {"coral", 0xff7f50, kFull},
    {"cornflowerblue", 0x6495ed, kNoShortName},
    {"cornsilk", 0xfff8dc, kNoShortName},
    {"crimson", 0xdc143c, kNoShortName},
    {"cyan", 0x00ffff, kFull},
    {"darkblue", 0x00008b, kNoShortName},
    {"darkcyan", 0x008b8b, kNoShortName},
    {"darkgoldenrod", 0xb8860b, kNoShortName},
    {"darkgray", 0xa9a9a9, kNoShortName},
    {"darkgreen", 0x006400, kNoShortName},
    {"darkkhaki", 0xbdb76b, kNoShortName},
    {"darkmagenta", 0x8b008b, kNoShortName},
    {"darkolivegreen", 0x556b2f, kNoShortName},
    {"darkorange", 0xff8c00, kNoShortName},
    {"darkorchid", 0x9932cc, kNoShortName},
    {"darkred", 0x8b0000, kNoShortName},
    {"darksalmon", 0xe9967a, kNoShortName},
    {"darkseagreen", 0x8fbc8f, kNoShortName},
    {"darkslateblue", 0x483d8b, kNoShortName},
    {"darkslategray", 0x2f4f4f, kNoShortName},
    {"darkturquoise", 0x00ced1, kNoShortName},
    {"darkviolet", 0x9400d3, kNoShortName},
    {"deeppink", 0xff1493, kNoShortName},
    {"deepskyblue", 0x00bfff, kNoShortName},
    {"dimgray", 0x696969, kNoShortName},
    {"dodgerblue", 0x1e90ff, kNoShortName},
    {"firebrick", 0xb22222, kNoShortName},
    {"floralwhite", 0xfffaf0, kNoShortName},
    {"forestgreen", 0x228b22, kNoShortName},
    {"fuchsia", 0xff00ff, kNoShortName},
    {"gainsboro", 0xdcdcdc, kNoShortName},
    {"ghostwhite", 0xf8f8ff, kNoShortName},
    {"gold", 0xffd700, kFull},
    {"goldenrod", 0xdaa520, kNoShortName},
    {"gray", 0x808080, kBoth},
    {"green", 0x008000, kBoth},
    {"greenyellow", 0xadff2f, kNoShortName},
    {"honeydew", 0xf0fff0, kNoShortName},
    {"hotpink", 0xff69b4, kNoShortName},
    {"indianred", 0xcd5c5c, kNoShortName},
    {"indigo", 0x4b0082, kFull},
    {"ivory", 0xfffff0, kFull},
    {"khaki", 0xf0e68c, kFull},
    {"lavender", 0xe6e6fa, kNoShortName},
    {"lavenderblush", 0xfff0f5, kNoShortName},
    {"lawngreen", 0x7cfc00, kNoShortName},
    {"lemonchiffon", 0xfffacd, kNoShortName},
    {"lightblue", 0xadd8e6, kNoShortName},
    {"lightcoral", 0xf08080, kNoShortName},
    {"lightcyan", 0xe0ffff, kNoShortName},
    {"lightgoldenrodyellow", 0xfafad2, kNoShortName},
    {"lightgreen", 0x90ee90, kNoShortName},
    {"lightgrey", 0xd3d3d3, kNoShortName},
    {"lightpink", 0xffb6c1, kNoShortName},
    {"lightsalmon", 0xffa07a, kNoShortName},
    {"lightseagreen", 0x20b2aa, kNoShortName},
    {"lightskyblue", 0x87cefa, kNoShortName},
    {"lightslategray", 0x778899, kNoShortName},
    {"lightsteelblue", 0xb0c4de, kNoShortName},
    {"lightyellow", 0xffffe0, kNoShortName},
    {"lime", 0x00ff00, kBoth},
    {"limegreen", 0x32cd32, kNoShortName},
    {"linen", 0xfaf0e6, kFull},
    {"magenta", 0xff00ff, kNoShortName},
    {"maroon", 0x800000, kBoth},
    {"mediumaquamarine", 0x66cdaa, kNoShortName},
    {"mediumblue", 0x0000cd, kNoShortName},
    {"mediumorchid", 0xba55d3, kNoShortName},
    {"mediumpurple", 0x9370db, kNoShortName},
    {"mediumseagreen", 0x3cb371, kNoShortName},
    {"mediumslateblue", 0x7b68ee, kNoShortName},
    {"mediumspringgreen", 0x00fa9a, kNoShortName},
    {"mediumturquoise", 0x48d1cc, kNoShortName},
    {"mediumvioletred", 0xc71585, kNoShortName},
    {"midnightblue", 0x191970, kNoShortName},
    {"mintcream", 0xf5fffa, kNoShortName},
    {"mistyrose", 0xffe4e1, kNoShortName},
    {"moccasin", 0xffe4b5, kNoShortName},
    {"navajowhite", 0xffdead, kNoShortName},
    {"navy", 0x000080, kBoth},
    {"oldlace", 0xfdf5e6, kNoShortName},
    {"olive", 0x808000, kBoth},
    {"olivedrab", 0x6b8e23, kNoShortName},
    {"orange", 0xffa500, kFull},
    {"orangered", 0xff4500, kNoShortName},
    {"orchid", 0xda70d6, kFull},
    {"palegoldenrod", 0xeee8aa, kNoShortName},
    {"palegreen", 0x98fb98, kNoShortName},
    {"paleturquoise", 0xafeeee, kNoShortName},
    {"palevioletred", 0xdb7093, kNoShortName},
    {"papayawhip", 0xffefd5, kNoShortName},
    {"peachpuff", 0xffdab9, kNoShortName},
    {"peru", 0xcd853f, kFull},
    {"pink", 0xffc0cb, kFull},
    {"plum", 0xdda0dd, kFull},
    {"powderblue", 0xb0e0e6, kNoShortName},
    {"purple", 0x800080, kBoth},
    {"red", 0xff0000, kBoth},
    {"rosybrown", 0xbc8f8f, kNoShortName},
    {"royalblue", 0x4169e1, kNoShortName},
    {"saddlebrown", 0x8b4513, kNoShortName},
    {"salmon", 0xfa8072, kFull},
    {"sandybrown", 0xf4a460, kNoShortName},
    {"seagreen", 0x2e8b57, kNoShortName},
    {"seashell", 0xfff5ee, kNoShortName},
    {"sienna", 0xa0522d, kFull},
    {"silver", 0xc0c0c0, kBoth},
    {"skyblue", 0x87ceeb, kNoShortName},
    {"slateblue", 0x6a5acd, kNoShortName},
    {"slategray", 0x708090, kNoShortName},
    {"snow", 0xfffafa, kFull},
    {"springgreen", 0x00ff7f, kNoShortName},
    {"steelblue", 0x4682b4, kNoShortName},
    {"tan", 0xd2b48c, kFull},
    {"teal", 0x008080, kBoth},
    {"thistle", 0xd8bfd8, kNoShortName},
    {"tomato", 0xff6347, kFull},
    {"turquoise", 0x40e0d0, kNoShortName},
    {"violet", 0xee82ee, kFull},
    {"wheat", 0xf5deb3, kFull},
    {"white", 0xffffff, kBoth},
    {"whitesmoke", 0xf5f5f5, kNoShortName},
    {"yellow", 0xffff00, kBoth},
    {"yellowgreen", 0x9acd32, kNoShortName},
};

constexpr std::size_t kKeywordCount = std::size(kKeywords);
static_assert(kKeywordCount == 140);

// The colour text of every keyword, six digits each, for Color_Code.
constexpr auto kKeywordDigits = [] {
  // Entries are packed without NULs, so any view into this array must carry its own length.
  // Keyword i starts at 6i: aliceblue fills characters 0 to 5 with "f0f8ff".
  std::array<char, kKeywordCount * kColourDigitCount> t{};
  for (std::size_t i = 0; i < kKeywordCount; ++i) {
    const std::uint32_t v = kKeywords[i].value;
    const std::uint32_t bytes[3] = {v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF};
    for (std::size_t c = 0; c < 3; ++c) {
      // kHexPairs holds two characters per byte value, hence the doubled index: byte 0xf0 reads
      // entries 480 and 481, 'f' and '0'.
      t[i * kColourDigitCount + 2 * c] = kHexPairs[2 * bytes[c]];
      t[i * kColourDigitCount + 2 * c + 1] = kHexPairs[2 * bytes[c] + 1];
    }
  }
  return t;
}();

// The longest name a short-name table may hold: it must fit where the six
// digits stood.
constexpr std::size_t kLongestShortName = 6;

// The comparison is strict, so a keyword listed twice fails as well as one out of place.
constexpr bool keywords_sorted() {
  for (std::size_t i = 1; i < kKeywordCount; ++i)
    if (!(kKeywords[i - 1].name < kKeywords[i].name)) return false;
  return true;
}
static_assert(keywords_sorted(), "the first-letter groups rely on alphabetical order");

// Every keyword in a short-name table has at most six letters, and every
// keyword of at most six letters is in one: the short keywords of Color_Code
// are exactly the short-name tables' names.
constexpr bool short_tables_are_the_short_keywords() {
  // Both conditions are compared as booleans, so a mismatch in either direction fails. name_lookup
  // depends on this: a name of at most six letters plus its NUL fits in the seven bytes of a
  // colour text.
  for (const Keyword& k : kKeywords)
    if ((k.short_tables != kNoShortName) != (k.name.size() <= kLongestShortName)) return false;
  return true;
}
static_assert(short_tables_are_the_short_keywords());

struct ShortName {
  std::uint32_t value;
  std::string_view name;
};

// The short names of one table, sorted by colour value for a binary search.
template <std::size_t N>
constexpr std::array<ShortName, N> short_table(std::uint8_t table) {
  // N must equal count_in(table). A larger N would leave entries with value 0 and an empty name,
  // which would sort in beside black.
  std::array<ShortName, N> t{};
  std::size_t n = 0;
  for (const Keyword& k : kKeywords)
    if (k.short_tables & table) t[n++] = {k.value, k.name};
  std::sort(t.begin(), t.end(), [](const ShortName& a, const ShortName& b) { return a.value < b.value; });
  return t;
}

// Counted in a separate pass because the array size of short_table has to be a constant before the
// table is filled.
constexpr std::size_t count_in(std::uint8_t table) {
  std::size_t n = 0;
  for (const Keyword& k : kKeywords)
    if (k.short_tables & table) ++n;
  return n;
}

constexpr auto kBasicNames = short_table<count_in(kBasic)>(kBasic);
constexpr auto kFullNames = short_table<count_in(kFull)>(kFull);
// Fourteen names are in both tables and aqua is only in the basic one, so the two together hold 37
// + 1 = 38 names. Adding a short keyword means updating these counts.
static_assert(kBasicNames.size() == 15 && kFullNames.size() == 37);

// Comparing neighbours is enough because the table is sorted by value. With a repeated value, the
// name found would depend on how the sort happened to place the equal entries. Aqua and cyan pass
// only because they are in different tables.
constexpr bool values_distinct(const auto& table) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].value == table[i].value) return false;
  return true;
}
static_assert(values_distinct(kBasicNames) && values_distinct(kFullNames));

template <std::size_t N>
std::string_view find_short_name(const std::array<ShortName, N>& table, std::uint32_t value) {
  // lower_bound gives the first entry not below value, which may be the next larger colour or the
  // end, so the hit is confirmed before its name is used. The caller must already have cleared the
  // bits above the low 24.
  const auto it = std::lower_bound(table.begin(), table.end(), value,
                                   [](const ShortName& e, std::uint32_t v) { return e.value < v; });
  return it != table.end() && it->value == value ? it->name : std::string_view{};
}

// Index range [first, last) of the keywords starting with each letter a..z.
struct Group {
  // One byte is enough for an index while the table has 140 entries; more than 255 would be
  // truncated by the casts below. The default 0, 0 is an empty range, which letters such as 'x'
  // with no keyword keep.
  std::uint8_t first = 0;
  std::uint8_t last = 0;
};
constexpr auto kLetterGroups = [] {
  std::array<Group, 26> g{};
  // Walking backwards, the first keyword met for a letter fixes last, and each later one lowers
  // first. A last of 0 can mean "not set yet" because a stored last is at least 1. The five
  // keywords in 'a' give [0, 5) and those in 'b' give [5, 13).
  for (std::size_t i = kKeywordCount; i-- > 0;) {
    Group& group = g[static_cast<std::size_t>(kKeywords[i].name[0] - 'a')];
    if (group.last == 0) group.last = static_cast<std::uint8_t>(i + 1);
    group.first = static_cast<std::uint8_t>(i);
  }
  return g;
}();

// The value of one lowercase hexadecimal digit, or -1.
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Class-name numbering of one class mode: the base, the offset added before
// each digit, and the largest rank with 0, 1, 2, ... digits (the last digit
// count covers every larger rank).
struct ClassBase {
  std::int64_t base;
  std::int64_t offset;
  // When r is at most entry k, one letter and k digits suffice; the -1 ends the list early for a
  // base with fewer digit counts.
  std::array<std::int64_t, 4> most_for_digits;  // -1: unused
};
// The offset is the base less the number of first letters, 37 - 27 = 10, so the first rank with an
// extra digit starts at letter 1, digit 0. Each limit is the previous one times 37 plus 26: 26 *
// 37 + 26 = 988. Base, offset and limits must change together.
constexpr ClassBase kBase37{37, 10, {26, 988, 36582, 1353560}};
// The same scheme with 90 first letters: 101 - 90 = 11, and 89 * 101 + 89 = 9078.
constexpr ClassBase kBase101{101, 11, {89, 9078, 916967, -1}};

const ClassBase& class_base(std::int32_t class_mode) { return class_mode == 1 ? kBase37 : kBase101; }

// Rank 989 exceeds 26 and 988 but not 36582, so it takes two digits. The k < 4 test comes first to
// keep the index inside the array. A negative rank yields 0 digits, so callers have to reject it
// themselves.
int class_digit_count(const ClassBase& b, std::int64_t rank) {
  int k = 0;
  while (k < 4 && b.most_for_digits[static_cast<std::size_t>(k)] >= 0 &&
         rank > b.most_for_digits[static_cast<std::size_t>(k)])
    ++k;
  return k;
}

}  // namespace

// The result is optional because 0 is a real colour: "000000" parses to 0, while a malformed text
// gives nullopt.
std::optional<std::uint32_t> parse_colour_text(const char* text) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kColourDigitCount; ++i) {
    const int d = hex_digit(text[i]);  // a NUL is no digit: the scan stops there
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  // Reached only after six valid digits, so the seventh byte is read only when no NUL came before
  // it.
  if (text[kColourDigitCount] != '\0') return std::nullopt;
  return value;
}

std::string_view short_name_of_value(std::int32_t name_mode, std::uint32_t value) {
  value &= 0xFFFFFF;
  // Negative modes are not special: anything but 0 and 2 falls through to the basic table.
  if (name_mode == 0) return {};
  return name_mode == 2 ? find_short_name(kFullNames, value) : find_short_name(kBasicNames, value);
}

std::string_view short_name_of_text(std::int32_t name_mode, const char* colour_text) {
  // Mode 0 returns before the text is touched.
  if (name_mode == 0) return {};
  const std::optional<std::uint32_t> value = parse_colour_text(colour_text);
  return value ? short_name_of_value(name_mode, *value) : std::string_view{};
}

int name_lookup(std::int32_t name_mode, char* colour_text, char* prefix) {
  const std::string_view name = short_name_of_text(name_mode, colour_text);
  if (name.empty()) return 0;
  // The name is a view of a keyword literal, not of colour_text, so source and target do not
  // overlap. "d2b48c" becomes "tan" and a NUL, with the old "8c" left behind the new end.
  std::memcpy(colour_text, name.data(), name.size());
  colour_text[name.size()] = '\0';
  prefix[0] = '\0';
  return 1;
}

bool has_three_digit_shorthand(std::int32_t name_mode, const char* colour_text) {
  const std::optional<std::uint32_t> value = parse_colour_text(colour_text);
  if (!value) return false;
  const std::uint32_t v = *value;
  // Pairwise equal digits: each byte is a multiple of 0x11.
  const bool pairs_equal =
      (v >> 20 & 15) == (v >> 16 & 15) && (v >> 12 & 15) == (v >> 8 & 15) && (v >> 4 & 15) == (v & 15);
  if (!pairs_equal) return false;
  // Red is in both short-name tables, so every non-zero mode has a name for it. Other named
  // colours are not held back: "00ffff" still qualifies under any mode.
  return !(name_mode != 0 && v == 0xff0000);
}

int three_digit_shorthand(std::int32_t name_mode, char* colour_text) {
  if (!has_three_digit_shorthand(name_mode, colour_text)) return 0;
  // The copies run left to right, so position 2 is read before it is overwritten. "336699" becomes
  // "369"; the first digit is already in place.
  colour_text[1] = colour_text[2];
  colour_text[2] = colour_text[4];
  colour_text[3] = '\0';
  return 1;
}

std::string_view colour_code_of_name(std::int32_t mode, std::string_view name) {
  // This check also keeps the group index within 0 to 25.
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return {};
  const Group g = kLetterGroups[static_cast<std::size_t>(name[0] - 'a')];
  for (std::size_t i = g.first; i < g.last; ++i) {
    const Keyword& k = kKeywords[i];
    // Any non-zero membership passes, so "aqua" and "cyan" are both recognised in every mode,
    // unlike in the value-to-name lookup, where the mode picks one of them.
    if (mode != 1 && k.short_tables == kNoShortName) continue;
    // The view points into static storage and has no NUL after its six digits; the caller appends
    // one.
    if (k.name == name) return {&kKeywordDigits[i * kColourDigitCount], kColourDigitCount};
  }
  return {};
}

std::size_t class_name_length(std::int32_t class_mode, std::int64_t rank, std::size_t digit_alphabet_length,
                              std::size_t letter_alphabet_length) {
  // Needed before the digit arithmetic, since a negative rank would otherwise reach the unsigned
  // comparisons as a huge index.
  if (rank < 0) return 0;
  const ClassBase& b = class_base(class_mode);
  const int k = class_digit_count(b, rank);
  std::int64_t r = rank;
  // A dry run of the steps in write_class_name, testing each alphabet index instead of using it.
  // The two loops must stay in step, or a rank accepted here could index outside an alphabet
  // there.
  for (int i = 0; i < k; ++i) {
    r += b.offset;
    if (static_cast<std::uint64_t>(r % b.base) >= digit_alphabet_length) return 0;
    r /= b.base;
  }
  // What remains is the first-letter index. It also bounds the rank from above: in base 37, rank
  // 50 081 747 leaves 27, one past a 27-letter alphabet.
  if (static_cast<std::uint64_t>(r) >= letter_alphabet_length) return 0;
  return 1 + static_cast<std::size_t>(k);
}

std::size_t write_class_name(std::int32_t class_mode, std::int64_t rank, std::string_view digit_alphabet,
                             std::string_view letter_alphabet, char* out) {
  const ClassBase& b = class_base(class_mode);
  const int k = class_digit_count(b, rank);
  std::int64_t r = rank;
  // Remainders come out last digit first, so out is filled from position k down to 1 and the
  // letter goes in last. Rank 100 in base 101 takes one digit: 100 + 11 = 111, giving digit index
  // 10 and letter index 1. No index is checked here, and out must have room for k + 1 characters.
  for (int i = k; i > 0; --i) {
    r += b.offset;
    out[i] = digit_alphabet[static_cast<std::size_t>(r % b.base)];
    r /= b.base;
  }
  out[0] = letter_alphabet[static_cast<std::size_t>(r)];
  return 1 + static_cast<std::size_t>(k);
}

}  // namespace tessera::colortext

// The fronts of the colour text commands. Their regular result is -1 or 0, so
// a refusal returns 0 with nothing written: a variable whose text has no end
// within its capacity, or one too small for what would be written.
namespace tessera {
namespace {

// The status of a command that replaced a text.
constexpr std::int32_t kReplaced = -1;

}  // namespace

std::int32_t Color_Name(HostInfo* host) {
  const auto a = fetch_params<kColorNameParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  // The prefix is written before the colour text is parsed, so with shared storage the lookup
  // would read the prefix's bytes instead of the digits.
  if (written_variable_overlaps(a)) return kDone;
  const std::int32_t name_mode = a.i<"name_mode">();
  const Var& colour = a.v<"colour">();
  const Var& prefix = a.v<"prefix">();

  const std::string_view chosen = a.i<"prefix_choice">() == 1 ? std::string_view("") : colortext::kHashPrefix;
  // One byte for the empty prefix, two for "#" with its NUL.
  if (!prefix.holds_bytes(static_cast<std::int64_t>(chosen.size() + 1))) return kDone;
  // The colour text is read only for a lookup; a name, when found, fits in
  // the seven bytes the digits and their NUL occupy.
  if (name_mode != 0 && !text_length(colour)) return kDone;

  // All refusals lie above this point, so a refused call leaves both variables as they were. The
  // chosen prefix stays unless the lookup below finds a name and empties it.
  std::memcpy(prefix.text(), chosen.data(), chosen.size());
  prefix.text()[chosen.size()] = '\0';
  if (name_mode == 0) return kDone;
  return colortext::name_lookup(name_mode, colour.text(), prefix.text()) == 1 ? kReplaced : kDone;
}

std::int32_t RRGGBB_to_RGB(HostInfo* host) {
  const auto a = fetch_params<kRRGGBBToRGBParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& colour = a.v<"colour">();
  // Makes sure a NUL lies within the variable's capacity, so the parser, which stops at the first
  // NUL, stays inside it.
  if (!text_length(colour)) return kDone;
  // The shorthand rewrites four of the seven bytes it has read.
  return colortext::three_digit_shorthand(a.i<"name_mode">(), colour.text()) == 1 ? kReplaced : kDone;
}

std::int32_t Color_Code(HostInfo* host) {
  const auto a = fetch_params<kColorCodeParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& name = a.v<"name">();
  const std::optional<std::size_t> length = text_length(name);
  if (!length) return kDone;
  // The digits come from the static table, not from the variable, so the name can be overwritten
  // while this view is in use.
  const std::string_view digits = colortext::colour_code_of_name(a.i<"mode">(), {name.text(), *length});
  if (digits.empty()) return kDone;
  // Seven bytes are written whatever the name's length ("tan" needs them too).
  if (!name.holds_bytes(static_cast<std::int64_t>(colortext::kColourTextBytes))) return kDone;
  // For a name longer than six letters, the NUL written next cuts off the rest of it; the bytes
  // beyond are left unchanged.
  std::memcpy(name.text(), digits.data(), digits.size());
  name.text()[digits.size()] = '\0';
  return kReplaced;
}

}  // namespace tessera
