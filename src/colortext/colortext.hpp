// Colour text and names: the pieces every HTML writer shares.
//
// Colour text is six lowercase hexadecimal digits, red first, NUL-terminated
// (seven bytes). The "#" that precedes it in HTML is held apart in a prefix
// text ("#" or empty) so that a name can replace the digits and drop the
// prefix. Class names turn a colour's rank into a short CSS class name with two
// script-supplied alphabets. Everything here is a plain function over text: no
// function allocates, none reads a colour text or a name past its first NUL,
// and the alphabets are read only at indexes the caller has checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include "host/frame.hpp"
#include "host/text_rows.hpp"

namespace tessera::colortext {

// ---------------------------------------------------------------------------
// Colour text

inline constexpr std::size_t kColourDigitCount = 6;  // digits of a colour text
inline constexpr std::size_t kColourTextBytes = 7;   // the digits and the NUL
inline constexpr std::string_view kHashPrefix = "#";
// A colour table holds one colour text per slot of this many bytes: slot i is
// bytes 8i..8i+7.
inline constexpr std::size_t kColourSlotBytes = 8;

// "%02x" of every byte value, two characters per value.
inline constexpr auto kHexPairs = [] {
  std::array<char, 512> t{};
  constexpr char digits[] = "0123456789abcdef";
  for (int v = 0; v < 256; ++v) {
    t[2 * v] = digits[v >> 4];
    t[2 * v + 1] = digits[v & 15];
  }
  return t;
}();

// Writes the six digits of a colour value to out (no NUL) and returns out + 6.
// The components are the three low bytes: red (value >> 16) & 255, green
// (value >> 8) & 255, blue value & 255; higher bits are ignored.
inline char* write_colour_digits(std::uint32_t value, char* out) {
  std::memcpy(out, &kHexPairs[2 * (value >> 16 & 0xFF)], 2);
  std::memcpy(out + 2, &kHexPairs[2 * (value >> 8 & 0xFF)], 2);
  std::memcpy(out + 4, &kHexPairs[2 * (value & 0xFF)], 2);
  return out + kColourDigitCount;
}

// Writes the colour text of a colour value: six digits as above and a NUL,
// seven bytes in all.
inline void make_colour_text(std::uint32_t value, char* out) { *write_colour_digits(value, out) = '\0'; }

// The value of a text that is exactly six lowercase hexadecimal digits
// followed by its NUL; nullopt for any other text (uppercase digits, shorter
// or longer texts). Reads at most seven bytes and never past the first NUL.
std::optional<std::uint32_t> parse_colour_text(const char* text);

// ---------------------------------------------------------------------------
// Short colour names

// The short name (at most six letters) of a colour under a name mode: 0 no
// names; 2 the full short-name table, where 00ffff is "cyan"; any other value
// the basic table of fifteen names, where 00ffff is "aqua". Empty when the
// colour has no name under the mode. Only the three low bytes of value count.
std::string_view short_name_of_value(std::int32_t name_mode, std::uint32_t value);

// The short name of a colour text under a name mode, as above; empty unless
// the text is exactly six lowercase digits (a three-digit shorthand or an
// uppercase digit never matches).
std::string_view short_name_of_text(std::int32_t name_mode, const char* colour_text);

// The name lookup. When colour_text has a name under name_mode, the name and
// its NUL overwrite colour_text (it fits in the seven bytes the digits held),
// prefix becomes empty (its first byte NUL) and the result is 1. Otherwise
// nothing is written and the result is 0.
int name_lookup(std::int32_t name_mode, char* colour_text, char* prefix);

// ---------------------------------------------------------------------------
// Three-digit shorthand

// Whether colour_text has a three-digit form: it is exactly six lowercase
// digits whose pairs 1-2, 3-4 and 5-6 are each equal, and it is not "ff0000"
// while name_mode is non-zero (that text is kept for the name "red"). Reads at
// most seven bytes and never past the first NUL.
bool has_three_digit_shorthand(std::int32_t name_mode, const char* colour_text);

// The three-digit shorthand. When has_three_digit_shorthand holds, colour_text
// becomes digits 1, 3 and 5 and a NUL (four bytes written) and the result is
// 1; otherwise nothing is written and the result is 0. The caller sets the
// prefix to "#" for the three-digit form.
int three_digit_shorthand(std::int32_t name_mode, char* colour_text);

// ---------------------------------------------------------------------------
// Colour names to codes

// The six digits of a CSS colour keyword (the 140 keywords with their standard
// values; "grey" only in "lightgrey"). Mode 1 recognises every keyword, any
// other mode only the 38 of at most six letters. The match is whole and
// case-sensitive; empty when name is not recognised.
std::string_view colour_code_of_name(std::int32_t mode, std::string_view name);

// ---------------------------------------------------------------------------
// Class names

// The longest class name: a first letter and up to four digits.
inline constexpr std::size_t kLongestClassName = 5;

// Length of the class name of rank under class_mode (1: base 37; any other
// value: base 101) with alphabets of the given lengths, or 0 when the rank has
// no name: a negative rank, or one whose name needs a digit at or beyond
// digit_alphabet_length or a first letter at or beyond letter_alphabet_length.
// With full alphabets (37 and 27, or 101 and 90) the largest nameable rank is
// 50 081 746 in base 37 and 92 613 756 in base 101. The arithmetic is in 64
// bits.
std::size_t class_name_length(std::int32_t class_mode, std::int64_t rank, std::size_t digit_alphabet_length,
                              std::size_t letter_alphabet_length);

// Whether rank has a class name with alphabets of these lengths.
inline bool class_rank_nameable(std::int32_t class_mode, std::int64_t rank, std::size_t digit_alphabet_length,
                                std::size_t letter_alphabet_length) {
  return class_name_length(class_mode, rank, digit_alphabet_length, letter_alphabet_length) != 0;
}

// Writes the class name of rank to out (no NUL) and returns its length.
// Class mode 1: k digits, k = 0 for rank <= 26, 1 up to 988, 2 up to 36582, 3
// up to 1353560, else 4; k times r = r + 10, digit = D[r mod 37], r = r div 37,
// filling the digits from the last to the first; the name is L[r] and the
// digits. Other class modes: k = 0 up to 89, 1 up to 9078, 2 up to 916967, else
// 3; steps r = r + 11, D[r mod 101], r div 101. Ranks 0..26 get L[0]..L[26],
// 27 gets L[1] D[0], 988 L[26] D[36], 989 L[1] D[0] D[0] (class mode 1).
// Requires class_rank_nameable with the alphabets' lengths.
std::size_t write_class_name(std::int32_t class_mode, std::int64_t rank, std::string_view digit_alphabet,
                             std::string_view letter_alphabet, char* out);

}  // namespace tessera::colortext

namespace tessera {

inline constexpr ParamDesc kColorNameParams[] = {
    {Fetch::Int, Role::Option, 0, "name_mode", kNameModeMeaning},
    {Fetch::Int, Role::Option, 0, "prefix_choice", "1 an empty prefix, any other value \"#\""},
    {Fetch::Variable, Role::TextOutput, 0, "colour",
     "colour text of six lowercase digits; may be overwritten with a name"},
    {Fetch::Variable, Role::TextOutput, 0, "prefix", "receives \"#\" or \"\"; emptied when a name is written"},
};

inline constexpr ParamDesc kRRGGBBToRGBParams[] = {
    {Fetch::Int, Role::Option, 0, "name_mode", "non-zero keeps ff0000 for the name \"red\""},
    {Fetch::Variable, Role::TextOutput, 0, "colour", "colour text; overwritten with its three-digit form"},
};

inline constexpr ParamDesc kColorCodeParams[] = {
    {Fetch::Variable, Role::TextOutput, 0, "name", "colour name; overwritten with its six digits when known (7 bytes)"},
    {Fetch::IntOr, Role::Option, 0, "mode",
     "1 every CSS colour keyword; other values only the names of at most six letters"},
};

// -1: the prefix was emptied by a name; 0: no name, or refused.
std::int32_t Color_Name(HostInfo* host);
// -1: the text was shortened; 0: not, or refused.
std::int32_t RRGGBB_to_RGB(HostInfo* host);
// -1: the name was replaced by its digits; 0: not found, or refused.
std::int32_t Color_Code(HostInfo* host);

}  // namespace tessera
