#include "fontart/selector.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "fontart/commands.hpp"

namespace tessera::fontart {
namespace {

constexpr std::string_view kTableRule = ".%s%s{background:%s%s}%s";
constexpr std::string_view kFontRuleWithBackground = ".%s%s{color:%s%s;%sbackground:%s%s}%s";
constexpr std::string_view kFontRuleColourOnly = ".%s%s{color:%s%s%s%s}%s";
constexpr std::string_view kSpace = " ";
constexpr std::string_view kTab = "\t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kColourOnlyEnd = ";";

// Characters of a colour-table slot that are read.
constexpr std::size_t kSlotCharacters = colortext::kColourSlotBytes - 1;

// Writes fmt with each "%s" replaced by the next text of args to out and
// returns the length; with out null only the length is computed.
std::size_t put_format(char* out, std::string_view fmt, std::initializer_list<std::string_view> args) {
  const std::string_view* arg = args.begin();
  std::size_t n = 0;
  for (std::size_t k = 0; k < fmt.size(); ++k) {
    if (fmt[k] == '%' && k + 1 < fmt.size() && fmt[k + 1] == 's') {
      if (out != nullptr && !arg->empty()) std::memcpy(out + n, arg->data(), arg->size());
      n += arg->size();
      ++arg;
      ++k;
      continue;
    }
    if (out != nullptr) out[n] = fmt[k];
    ++n;
  }
  return n;
}

// The rule of one class; out null: its length only.
std::size_t put_rule(const SelectorRules& r, std::string_view name, std::string_view pre, std::string_view col,
                     char* out) {
  const std::string_view sep = r.separator;
  switch (r.kind) {
    case RuleKind::kTableBackground: return put_format(out, kTableRule, {name, sep, pre, col, r.line_end});
    case RuleKind::kFontColourBackground:
      return put_format(out, kFontRuleWithBackground, {name, sep, pre, col, sep, pre, col, r.line_end});
    case RuleKind::kFontColourOnly:
      return put_format(out, kFontRuleColourOnly, {name, sep, sep, pre, col, r.colour_end, r.line_end});
  }
  return 0;
}

// The colour of a slot in its shortest form, with its prefix.
struct RuleColour {
  char text[kSlotCharacters + 1];
  char prefix[colortext::kHashPrefix.size() + 1];
  std::string_view col() const { return text; }
  std::string_view pre() const { return prefix; }
};

RuleColour rule_colour(std::int32_t name_mode, const char* slot) {
  RuleColour c{};
  const void* nul = std::memchr(slot, '\0', kSlotCharacters);
  const std::size_t n =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot) : kSlotCharacters;
  std::memcpy(c.text, slot, n);
  c.text[n] = '\0';
  colortext::three_digit_shorthand(name_mode, c.text);
  std::memcpy(c.prefix, colortext::kHashPrefix.data(), colortext::kHashPrefix.size());
  c.prefix[colortext::kHashPrefix.size()] = '\0';
  if (name_mode != 0) colortext::name_lookup(name_mode, c.text, c.prefix);
  return c;
}

const char* slot_of(const SelectorInput& in, std::int64_t rank) {
  return in.table + colortext::kColourSlotBytes * static_cast<std::size_t>(rank);
}

}  // namespace

SelectorRules table_selector_rules(const std::int32_t* p) {
  SelectorRules r;
  r.kind = RuleKind::kTableBackground;
  r.name_mode = p[1];
  r.class_mode = p[2];
  r.separator = p[3] == 1 ? std::string_view{} : p[3] == 2 ? kTab : kSpace;
  r.line_end = p[3] == 1 ? std::string_view{} : kLineEnd;
  if (p[4] != 0) r.separator = {};
  return r;
}

SelectorRules font_selector_rules(const std::int32_t* p) {
  SelectorRules r;
  r.kind = p[5] != 0 ? RuleKind::kFontColourBackground : RuleKind::kFontColourOnly;
  r.name_mode = p[1];
  r.class_mode = p[2];
  r.line_end = p[3] == 1 ? std::string_view{} : kLineEnd;
  r.separator = p[4] != 0 ? std::string_view{} : kSpace;
  r.colour_end = p[4] != 0 ? std::string_view{} : kColourOnlyEnd;
  return r;
}

SelectorSize selector_size(const SelectorRules& rules, const SelectorInput& in) {
  SelectorSize size;
  char name_text[colortext::kLongestClassName];
  for (std::int64_t i = 1; i <= in.count; ++i) {
    if (!colortext::class_rank_nameable(rules.class_mode, i, in.digit_alphabet.size(), in.letter_alphabet.size())) {
      size.nameable = false;
      return size;
    }
    const std::size_t name =
        colortext::write_class_name(rules.class_mode, i, in.digit_alphabet, in.letter_alphabet, name_text);
    const RuleColour c = rule_colour(rules.name_mode, slot_of(in, i));
    const std::size_t rule = put_rule(rules, {name_text, name}, c.pre(), c.col(), nullptr);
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
  for (std::int64_t i = 1; i <= in.count; ++i) {
    name_length = colortext::write_class_name(rules.class_mode, i, in.digit_alphabet, in.letter_alphabet, name);
    const RuleColour c = rule_colour(rules.name_mode, slot_of(in, i));
    rule_start = out.end;
    out.end += put_rule(rules, {name, name_length}, c.pre(), c.col(), out.base + out.end);
  }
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

enum : std::size_t { kParams, kScratch, kOutput, kTable, kClassName, kDigits, kLetters };

std::int32_t convert_selector(HostInfo* host, std::span<const ParamDesc> descs, std::size_t fields,
                              fontart::SelectorRules (*rules_of)(const std::int32_t*)) {
  const RawArgs a = fetch_params(host, descs);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& params = a.v(kParams);
  if (!params.holds_ints(static_cast<std::int64_t>(fields))) return kSizeMismatch;
  const std::int32_t* p = params.ints();
  const std::int32_t count = p[0];
  if (count < 1) return kDone;

  const Var& output = a.v(kOutput);
  const std::optional<std::size_t> end = text_length(output);
  if (!end) return kSizeMismatch;
  const Var& table = a.v(kTable);
  // Slot count is read up to its seventh character.
  constexpr auto kSlot = static_cast<std::int64_t>(colortext::kColourSlotBytes);
  if (!table.holds_bytes(kSlot * count + kSlot - 1)) return kSizeMismatch;

  const fontart::SelectorRules rules = rules_of(p);
  const fontart::SelectorInput in{count,
                                  table.text(),
                                  {a.v(kDigits).text(), alphabet_length(a.v(kDigits))},
                                  {a.v(kLetters).text(), alphabet_length(a.v(kLetters))}};
  const fontart::SelectorSize size = fontart::selector_size(rules, in);
  if (!size.nameable) return kSizeMismatch;
  if (!a.v(kClassName).holds_bytes(static_cast<std::int64_t>(size.longest_name + 1))) return kSizeMismatch;
  if (!a.v(kScratch).holds_bytes(static_cast<std::int64_t>(size.longest_rule + 1))) return kSizeMismatch;
  if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;

  TextSink out{output.text(), *end};
  fontart::write_selectors(rules, in, out, a.v(kScratch).text(), a.v(kClassName).text());
  return kDone;
}

}  // namespace

std::int32_t Convert_Selector(HostInfo* host) {
  return convert_selector(host, kConvertSelectorParams, std::size(kConvertSelectorFields),
                          fontart::table_selector_rules);
}

std::int32_t Convert_Selector_FA(HostInfo* host) {
  return convert_selector(host, kConvertSelectorFAParams, std::size(kConvertSelectorFAFields),
                          fontart::font_selector_rules);
}

}  // namespace tessera
