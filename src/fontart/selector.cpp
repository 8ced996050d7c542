/*
 * Turns the slots of a colour table into CSS rules, one per class rank, and appends them to a
 * script's output text. The two commands at the end share one front, which fetches and checks the
 * parameters, derives a SelectorRules from the parameter array, measures with selector_size and
 * only then calls write_selectors. Measuring and writing both go through put_rule, with a counting
 * sink first and a writing sink second, so the room that was checked is the room that gets used.
 */
#include "fontart/selector.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "fontart/selector.hpp"
#include "host/aliasing.hpp"
#include "host/format.hpp"

namespace tessera::fontart {
namespace {

constexpr Format kTableRule = ".%s%s{background:%s%s}%s";
// Uses all eight conversions a Format can hold; one more would fail to compile.
constexpr Format kFontRuleWithBackground = ".%s%s{color:%s%s;%sbackground:%s%s}%s";
// The second conversion pair holds the separator again, so with a space, name x, colour f00 and
// the prefix "#" the rule reads ".x {color: #f00;}" and then the line end.
constexpr Format kFontRuleColourOnly = ".%s%s{color:%s%s%s%s}%s";
constexpr std::string_view kSpace = " ";
constexpr std::string_view kTab = "\t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kColourOnlyEnd = ";";

// Characters of a colour-table slot that are read.
constexpr std::size_t kSlotCharacters = colortext::kColourSlotBytes - 1;

// The rule of one class.
template <typename Sink>
void put_rule(Sink& sink, const SelectorRules& r, std::string_view name, std::string_view pre, std::string_view col) {
  const std::string_view sep = r.separator;
  // The arguments must match the format's conversions in number and order, because put_format
  // steps through them without comparing counts.
  switch (r.kind) {
    case RuleKind::kTableBackground: put_format(sink, kTableRule, {name, sep, pre, col, r.line_end}); return;
    case RuleKind::kFontColourBackground:
      put_format(sink, kFontRuleWithBackground, {name, sep, pre, col, sep, pre, col, r.line_end});
      return;
    case RuleKind::kFontColourOnly:
      put_format(sink, kFontRuleColourOnly, {name, sep, sep, pre, col, r.colour_end, r.line_end});
      return;
  }
}

// The colour of a slot in its shortest form, with its prefix.
struct RuleColour {
  char text[kSlotCharacters + 1];
  char prefix[colortext::kHashPrefix.size() + 1];
  // The view points into this struct and ends at the first NUL, so it follows text shortened in
  // place and must not outlive the RuleColour.
  std::string_view col() const { return text; }
  std::string_view pre() const { return prefix; }
};

// Works on a private copy of the slot, because the shortening and the name lookup edit the text
// and the colour table is only an input.
RuleColour rule_colour(std::int32_t name_mode, const char* slot) {
  RuleColour c{};
  // The search is bounded because a slot may fill all its read characters without a NUL; the copy
  // is then cut there and terminated below.
  const void* nul = std::memchr(slot, '\0', kSlotCharacters);
  const std::size_t n =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot) : kSlotCharacters;
  std::memcpy(c.text, slot, n);
  c.text[n] = '\0';
  colortext::three_digit_shorthand(name_mode, c.text);
  // The prefix has to be in place before the name lookup, which empties it when the colour becomes
  // a name.
  std::memcpy(c.prefix, colortext::kHashPrefix.data(), colortext::kHashPrefix.size());
  c.prefix[colortext::kHashPrefix.size()] = '\0';
  if (name_mode != 0) colortext::name_lookup(name_mode, c.text, c.prefix);
  return c;
}

// Ranks start at 1, so the first rule reads bytes 8 to 15 and slot 0 is skipped.
const char* slot_of(const SelectorInput& in, std::int64_t rank) {
  return in.table + colortext::kColourSlotBytes * static_cast<std::size_t>(rank);
}

}  // namespace

SelectorRules table_selector_rules(const std::int32_t* p) {
  const Fields<kConvertSelectorFields> f{p};
  const std::int32_t layout = f.get<"layout">();
  SelectorRules r;
  r.kind = RuleKind::kTableBackground;
  r.name_mode = f.get<"name_mode">();
  r.class_mode = f.get<"class_mode">();
  r.separator = layout == 1 ? std::string_view{} : layout == 2 ? kTab : kSpace;
  r.line_end = layout == 1 ? std::string_view{} : kLineEnd;
  // Applied last so that it overrides the layout's separator but keeps its line end: layout 2 with
  // this field set gives no tab, yet still CR LF.
  if (f.get<"no_separator">() != 0) r.separator = {};
  return r;
}

SelectorRules font_selector_rules(const std::int32_t* p) {
  const Fields<kConvertSelectorFAFields> f{p};
  const bool compact = f.get<"compact">() != 0;
  SelectorRules r;
  r.kind = f.get<"background">() != 0 ? RuleKind::kFontColourBackground : RuleKind::kFontColourOnly;
  r.name_mode = f.get<"name_mode">();
  r.class_mode = f.get<"class_mode">();
  r.line_end = f.get<"line_end">() == 1 ? std::string_view{} : kLineEnd;
  r.separator = compact ? std::string_view{} : kSpace;
  // Filled in for both font kinds, but put_rule reads it only for the colour-only rule.
  r.colour_end = compact ? std::string_view{} : kColourOnlyEnd;
  return r;
}

SelectorSize selector_size(const SelectorRules& rules, const SelectorInput& in) {
  SelectorSize size;
  char name_text[colortext::kLongestClassName];
  // The 64-bit index can step past the largest 32-bit count without overflowing.
  for (std::int64_t i = 1; i <= in.count; ++i) {
    // Must come before write_class_name, which takes characters from the alphabets for this rank.
    // The sizes returned on failure cover only the earlier ranks.
    if (!colortext::class_rank_nameable(rules.class_mode, i, in.digit_alphabet.size(), in.letter_alphabet.size())) {
      size.nameable = false;
      return size;
    }
    const std::size_t name =
        colortext::write_class_name(rules.class_mode, i, in.digit_alphabet, in.letter_alphabet, name_text);
    const RuleColour c = rule_colour(rules.name_mode, slot_of(in, i));
    // A fresh sink for each rank makes its total the length of this one rule, as the longest rule
    // needs.
    CountingSink count;
    put_rule(count, rules, {name_text, name}, c.pre(), c.col());
    const std::size_t rule = static_cast<std::size_t>(count.total);
    size.appended += rule;
    size.longest_rule = std::max(size.longest_rule, rule);
    size.longest_name = std::max(size.longest_name, name);
  }
  return size;
}

void write_selectors(const SelectorRules& rules, const SelectorInput& in, TextSink& out, char* last_rule,
                     char* last_name) {
  if (in.count < 1) return;
  char name[colortext::kLongestClassName];
  std::size_t name_length = 0;
  std::size_t rule_start = out.end;
  WritingSink sink{out};
  for (std::int64_t i = 1; i <= in.count; ++i) {
    name_length = colortext::write_class_name(rules.class_mode, i, in.digit_alphabet, in.letter_alphabet, name);
    const RuleColour c = rule_colour(rules.name_mode, slot_of(in, i));
    // Overwritten on each pass, so after the loop it marks where the last rule begins.
    rule_start = out.end;
    put_rule(sink, rules, {name, name_length}, c.pre(), c.col());
  }
  // The NUL must be written first, since the copy into last_rule takes one byte beyond the rule's
  // text.
  out.terminate();
  // memmove: a script may pass one variable as both scratch and output.
  std::memmove(last_rule, out.base + rule_start, out.end - rule_start + 1);
  std::memcpy(last_name, name, name_length);
  last_name[name_length] = '\0';
}

}  // namespace tessera::fontart

namespace tessera {
namespace {

// Characters of an alphabet: up to its first NUL, or every byte of its known
// capacity when it holds none (each of them can be read).
std::size_t alphabet_length(const Var& v) {
  if (!v.capacity_known()) return std::strlen(v.text());
  const std::optional<std::size_t> n = text_length(v);
  return n ? *n : static_cast<std::size_t>(v.capacity);
}

// The front of both commands, whose tables have the same rows but for the
// fields of their parameter arrays.
template <const auto& kTable, const auto& kFields>
std::int32_t convert_selector(HostInfo* host, fontart::SelectorRules (*rules_of)(const std::int32_t*)) {
  const auto a = fetch_params<kTable>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  // Scratch, output and class_name count as written; inputs that overlap only each other are
  // accepted.
  if (written_variable_overlaps(a)) return kUnsuitable;
  const Var& params = a.template v<"params">();
  // The array's size is checked before any field, even the count, is read from it.
  if (!params.holds_ints(static_cast<std::int64_t>(std::size(kFields)))) return kSizeMismatch;
  const std::int32_t count = Fields<kFields>{params.ints()}.template get<"count">();
  // No ranks means success with the output untouched, before the other variables are examined.
  if (count < 1) return kDone;

  const Var& output = a.template v<"output">();
  const std::optional<std::size_t> end = text_length(output);
  if (!end) return kSizeMismatch;
  const Var& table = a.template v<"table">();
  // Slot count is read up to its seventh character.
  constexpr auto kSlot = static_cast<std::int64_t>(colortext::kColourSlotBytes);
  // For 3 rules this asks for 8 * 3 + 7 = 31 bytes: slot 3 starts at byte 24 and its seventh
  // character is byte 30.
  if (!table.holds_bytes(kSlot * count + kSlot - 1)) return kSizeMismatch;

  const Var& digits = a.template v<"digits">();
  const Var& letters = a.template v<"letters">();
  const Var& class_name = a.template v<"class_name">();
  const Var& scratch = a.template v<"scratch">();
  const fontart::SelectorRules rules = rules_of(params.ints());
  const fontart::SelectorInput in{
      count, table.text(), {digits.text(), alphabet_length(digits)}, {letters.text(), alphabet_length(letters)}};
  // Measures every rule before the first byte is written, so a call refused below leaves all
  // variables as they were.
  const fontart::SelectorSize size = fontart::selector_size(rules, in);
  if (!size.nameable) return kSizeMismatch;
  if (!class_name.holds_bytes(static_cast<std::int64_t>(size.longest_name + 1))) return kSizeMismatch;
  if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_rule + 1))) return kSizeMismatch;
  // Counts the text already there, the new rules and a NUL: 10 bytes of text and 57 of rules need
  // 68.
  if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;

  TextSink out{output.text(), *end};
  fontart::write_selectors(rules, in, out, scratch.text(), class_name.text());
  return kDone;
}

}  // namespace

// The field list and the rules function must belong together, as the list sets how many integers
// are checked before the function reads them.
std::int32_t Convert_Selector(HostInfo* host) {
  return convert_selector<kConvertSelectorParams, kConvertSelectorFields>(host, fontart::table_selector_rules);
}

std::int32_t Convert_Selector_FA(HostInfo* host) {
  return convert_selector<kConvertSelectorFAParams, kConvertSelectorFAFields>(host, fontart::font_selector_rules);
}

}  // namespace tessera
