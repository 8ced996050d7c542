/*
 * Builds the text of an HTML page around the art: escaped text, the head, the style rules, the
 * table tag, and colours converted between CSS text and numbers. No state is kept, so the
 * functions can be called in any order. The two style functions turn a frame into complete rules,
 * each ending in a line end, which is the form page_head expects for its style argument. The UTF-8
 * helpers serve html_escape alone.
 */
#include "cli/page.hpp"

#include <cctype>
#include <cstdio>

#include "colortext/colortext.hpp"

namespace tessera::cli {
namespace {

// Length of the UTF-8 sequence starting with lead byte b and the bits it
// carries; 0 for a byte that cannot start one.
int utf8_length(unsigned char b) {
  if (b < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so
  // two-byte leads begin at 0xC2.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The code point of the sequence at text[i] of n bytes, or -1 when it is not
// well formed.
long decode_utf8(std::string_view text, std::size_t i, int n) {
  if (i + static_cast<std::size_t>(n) > text.size()) return -1;
  // Indexed by n, which must be 1 to 4. For E2 82 AC, n is 3: the lead gives 2, the next byte
  // makes 0x82, the last 0x20AC.
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  long cp = static_cast<unsigned char>(text[i]) & kLeadMask[n];
  for (int k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (c & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and values past the
  // Unicode range.
  static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

}  // namespace

std::string html_escape(std::string_view text, bool ascii_only) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Without ascii_only, bytes above 0x7F are copied one by one, so multi-byte sequences pass
        // through unchanged and unchecked.
        if (static_cast<unsigned char>(c) < 0x80 || !ascii_only) {
          out += c;
          break;
        }
        const int n = utf8_length(static_cast<unsigned char>(c));
        const long cp = n == 0 ? -1 : decode_utf8(text, i, n);
        out += "&#" + std::to_string(cp < 0 ? 0xFFFD : cp) + ";";
        // A malformed sequence uses up one byte only, so the next is read afresh: E2 followed by A
        // gives &#65533;A. The continue skips the ++i below, since i has already moved.
        i += cp < 0 ? 1 : static_cast<std::size_t>(n);
        continue;
    }
    ++i;
  }
  return out;
}

std::string page_head(std::string_view title, std::string_view style, std::string_view charset) {
  std::string out = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"";
  out += charset;
  out += "\">\r\n<title>";
  out += html_escape(title, true);
  out += "</title>\r\n<style>\r\n";
  // The style goes in unescaped, because entities are not decoded inside a style element.
  out += style;
  out += "</style>\r\n</head>\r\n<body>\r\n";
  return out;
}

std::string css_colour(std::int32_t rgb) {
  // Room for #, six digits and the terminator; the mask keeps a negative value to six digits, so
  // -1 gives #ffffff.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb) & 0xFFFFFFu);
  return text;
}

std::string table_art_style(const TableFrame& frame) {
  std::string style = "body{margin:0}\r\n";
  if (frame.filler == 1 || frame.filler == 2) style += "td{font-size:0;line-height:0}\r\n";
  if (frame.corrected) style += "td{box-sizing:border-box}\r\n";
  return style;
}

std::string table_open_tag(const TableFrame& frame) {
  return "<table border=0 cellpadding=" + std::to_string(frame.padding) +
         " cellspacing=" + std::to_string(frame.spacing) + " width=" + std::to_string(frame.width) + " bgcolor=\"" +
         css_colour(frame.page_colour) + "\">";
}

std::optional<std::int32_t> parse_css_colour(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool hash = lower.starts_with('#');
  const std::string_view digits = std::string_view(lower).substr(hash ? 1 : 0);
  std::string six;
  // The short form needs its #; each digit is doubled, so #F80 becomes ff8800.
  if (hash && digits.size() == 3) {
    for (const char c : digits) six += std::string(2, c);
  } else if (digits.size() == 6) {
    six = digits;
  }
  // A six-letter name such as orange also arrives here, and reaches the name look-up below only
  // because it does not parse as digits.
  if (const std::optional<std::uint32_t> value = colortext::parse_colour_text(six.c_str()))
    return static_cast<std::int32_t>(*value);
  if (hash) return std::nullopt;
  const std::string_view named = colortext::colour_code_of_name(1, lower);
  if (named.empty()) return std::nullopt;
  return static_cast<std::int32_t>(*colortext::parse_colour_text(std::string(named).c_str()));
}

std::string font_art_style(const FontFrame& frame) {
  std::string style = "body{margin:0";
  if (frame.background) style += ";background:" + css_colour(*frame.background);
  style += "}\r\n#font-art{font-family:\"DejaVu Sans Mono\",monospace;font-size:" + std::to_string(frame.font_size) +
           "px;line-height:";
  const std::string n = std::to_string(frame.cell_characters);
  // A given height wins. Otherwise, with a 14px line and 7px characters, a solid cell of one
  // character gets 7px of letter spacing, and one of two characters gets 14 / 2 - 7 = 0; both
  // cells come out 14px wide.
  if (frame.line_height > 0)
    style += std::to_string(frame.line_height) + "px";
  else if (!frame.solid)
    style += n + "ch";
  else if (frame.cell_characters == 1)
    style += "normal;letter-spacing:calc(1lh - 1ch)";
  else
    style += "normal;letter-spacing:calc(1lh / " + n + " - 1ch)";
  style += ";white-space:nowrap;width:max-content";
  if (frame.page_colour_set) {
    style += ";color:" + css_colour(frame.page_colour);
    if (frame.solid) style += ";background:" + css_colour(frame.page_colour);
  }
  // Only the glyph fill is made transparent. Setting color itself to transparent would also empty
  // the currentColor that the fill rule below paints with.
  if (frame.solid) style += ";-webkit-text-fill-color:transparent";
  style += "}\r\n";
  if (frame.fill_tags) style += "#font-art font{background:currentColor}\r\n";
  return style;
}

}  // namespace tessera::cli
