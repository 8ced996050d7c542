// The parts of an HTML page the tool writes around the commands' output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessera::cli {

// Text with &, <, > and " escaped; with ascii_only, every character beyond
// ASCII (read as UTF-8) is written as a numeric character reference, so that
// the text reads the same in any charset.
std::string html_escape(std::string_view text, bool ascii_only = false);

// Doctype, head with the given charset and style rules, and the opening body
// tag.
std::string page_head(std::string_view title, std::string_view style, std::string_view charset = "utf-8");

// "#rrggbb" of a colour value.
std::string css_colour(std::int32_t rgb);

// The value of a colour given as "#rrggbb", "rrggbb", "#rgb" or a CSS colour
// keyword, in any case; nullopt for anything else.
std::optional<std::int32_t> parse_css_colour(std::string_view text);

// What the page around merged table art must say so that the browser draws
// every cell at its size with nothing else between the cells.
struct TableFrame {
  std::int64_t width = 0;  // the table's width in pixels
  int filler = 0;          // the cell filler of the rows
  bool corrected = false;  // cell sizes include the padding
  int padding = 0;         // cellpadding
  int spacing = 0;         // cellspacing
  std::int32_t page_colour = 0;
};

// Style rules: no body margin; with a line-break or space filler, cells whose
// font size and line height are 0, so that the filler adds no line of text;
// with corrected sizes, cells whose width and height attributes include their
// padding (browsers in standards mode would add the padding to them).
std::string table_art_style(const TableFrame& frame);

// The opening table tag: no border, the padding and spacing the sizes were
// corrected for (else 0), the table's width (a table without one is squeezed
// to a narrower window, cells and all), and the page colour as the table's
// background, which the cells of that colour leave showing.
std::string table_open_tag(const TableFrame& frame);

// What the page around font art must say. The block sets the font and the
// line height (an inline element's line height does not size its lines in
// standards mode), keeps every row on one line and is as wide as the rows;
// untagged characters take its colour, and with solid blocks its background
// too. With solid blocks the glyphs are not painted: drawn in their
// background's colour they would only blend that colour with itself along
// their antialiased edges, which comes out a level off here and there. The
// background of a solid block's tags is either in each tag (the converter's
// solid style) or, for tags that give only the colour, one rule painting
// every tag's background in its own colour.
//
// Without a line height the cells are square, measured by the browser for
// the font it uses. Characters alone: lines one cell's characters wide (the
// ch unit, the advance of every glyph of a monospace font). Solid blocks:
// the background of an inline element covers the font's ascent and descent
// whatever the line height, so shorter lines would let each row's colours
// spill over its neighbours'; the lines keep the font's own spacing (its
// ascent and descent) and letter spacing widens the characters to it (the lh
// unit), so the backgrounds tile the page.
struct FontFrame {
  int font_size = 12;       // pixels
  int line_height = 0;      // pixels; 0: square cells
  int cell_characters = 1;  // characters one cell writes
  bool page_colour_set = false;
  std::int32_t page_colour = 0;
  bool solid = false;                      // cells filled with their colour
  bool fill_tags = false;                  // a rule fills each tag's cells with its colour
  std::optional<std::int32_t> background;  // the page's, around the art and behind its characters
};
std::string font_art_style(const FontFrame& frame);

inline constexpr std::string_view kFontArtOpen = "<div id=\"font-art\">";
inline constexpr std::string_view kFontArtClose = "</div>\r\n</body>\r\n</html>\r\n";

}  // namespace tessera::cli
