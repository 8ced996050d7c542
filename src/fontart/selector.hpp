// Style-sheet rules for colour classes: one CSS rule per class rank, naming
// the class by the class-name rule and giving it the colour of the rank's
// colour-table slot in its shortest form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "colortext/colortext.hpp"
#include "host/frame.hpp"
#include "host/text.hpp"
#include "host/text_rows.hpp"

namespace tessera::fontart {

// The form of one rule.
enum class RuleKind : std::uint8_t {
  kTableBackground,       // table art: the background colour
  kFontColourBackground,  // font art: the text colour and the same background
  kFontColourOnly,        // font art: the text colour alone
};

// What every rule of one call shares.
struct SelectorRules {
  RuleKind kind = RuleKind::kTableBackground;
  std::int32_t name_mode = 0;   // colour names (0: none)
  std::int32_t class_mode = 1;  // 1 base 37; other values base 101
  std::string_view separator;   // before the brace ("", " " or "\t")
  std::string_view line_end;    // after each rule ("" or "\r\n")
  std::string_view colour_end;  // kFontColourOnly: ";" or ""
};

// Rules of Convert_Selector from its parameter array (kConvertSelectorFields):
// the name mode, the class mode, the layout (1 no separator and no line end;
// 2 a tab and "\r\n"; other a space and "\r\n"); no_separator non-zero
// removes the separator.
SelectorRules table_selector_rules(const std::int32_t* p);

// Rules of Convert_Selector_FA from its parameter array
// (kConvertSelectorFAFields): the name mode, the class mode, the line end (1
// none, other "\r\n"), compact (no spaces and no ";" in the colour-only rule);
// background non-zero adds the background.
SelectorRules font_selector_rules(const std::int32_t* p);

// The inputs of a call. Slot i of the colour table is bytes 8i..8i+7; at most
// 7 characters of a slot are read (up to its first NUL).
struct SelectorInput {
  std::int32_t count = 0;  // rules for ranks 1..count
  const char* table = nullptr;
  std::string_view digit_alphabet;
  std::string_view letter_alphabet;
};

struct SelectorSize {
  bool nameable = true;          // every rank 1..count has a class name
  std::uint64_t appended = 0;    // bytes of all rules, without the NUL
  std::size_t longest_rule = 0;  // longest single rule
  std::size_t longest_name = 0;  // longest class name
};

// Exact size of what write_selectors writes; stops with nameable false at the
// first rank whose name needs an alphabet character beyond its length.
SelectorSize selector_size(const SelectorRules& rules, const SelectorInput& in);

// For each rank i = 1..count: the class name of i; the colour of slot i (at
// most 7 characters), shortened to three digits when its pairs are equal
// (not ff0000 while names are on), with the prefix "#", then named when names
// are on and a six-digit text has a name (the name empties the prefix); the
// rule appended to out. The output is terminated; last_rule receives the last
// rule and last_name the last class name, each with a NUL. Nothing is written
// when count < 1. Requires selector_size(...).nameable and room for all of it.
void write_selectors(const SelectorRules& rules, const SelectorInput& in, TextSink& out, char* last_rule,
                     char* last_name);

}  // namespace tessera::fontart

namespace tessera {

inline constexpr FieldDesc kRuleCountField{"count", "rules are written for class ranks 1..count", Role::Count};
inline constexpr FieldDesc kRuleClassModeField{"class_mode", "1 class names in base 37; other values base 101"};
inline constexpr ParamDesc kRuleScratchParam{Fetch::Variable, Role::Scratch, 0, "scratch",
                                             "scratch text; holds the last rule afterwards"};
inline constexpr ParamDesc kRuleOutputParam{Fetch::Variable, Role::TextOutput, 0, "output",
                                            "output text; the rules are appended to it"};
inline constexpr ParamDesc kRuleTableParam{Fetch::Variable, Role::TextInput, 0, "table",
                                           "colour table: the colour text of rank i in bytes 8i..8i+7"};
inline constexpr ParamDesc kRuleClassNameParam{Fetch::Variable, Role::TextOutput, 0, "class_name",
                                               "receives each class name; holds the last one afterwards"};

inline constexpr FieldDesc kConvertSelectorFields[] = {
    kRuleCountField,
    kNameModeField,
    kRuleClassModeField,
    {"layout", "1 no separator and no line end; 2 a tab before the brace and CR LF; other a space and CR LF"},
    {"no_separator", "non-zero removes the separator before the brace"},
};

inline constexpr FieldDesc kConvertSelectorFAFields[] = {
    kRuleCountField,
    kNameModeField,
    kRuleClassModeField,
    {"line_end", "1 none; other CR LF after each rule"},
    {"compact", "non-zero removes the spaces and the ';' of the colour-only rule"},
    {"background", "non-zero writes the background colour too"},
};

inline constexpr ParamDesc kConvertSelectorParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of five integers", {}, kConvertSelectorFields},
    kRuleScratchParam,
    kRuleOutputParam,
    kRuleTableParam,
    kRuleClassNameParam,
    kClassDigitsParam,
    kClassLettersParam,
};

inline constexpr ParamDesc kConvertSelectorFAParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of six integers", {}, kConvertSelectorFAFields},
    kRuleScratchParam,
    kRuleOutputParam,
    kRuleTableParam,
    kRuleClassNameParam,
    kClassDigitsParam,
    kClassLettersParam,
};

std::int32_t Convert_Selector(HostInfo* host);
std::int32_t Convert_Selector_FA(HostInfo* host);

}  // namespace tessera
