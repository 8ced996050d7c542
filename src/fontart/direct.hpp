// Direct font art: one letter "W" per pixel, coloured with font tags, one tag
// per run of equal colour, a line break after every row, straight from a
// pixel buffer, with the colours reduced on the fly by a colour mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "color/modes.hpp"
#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"
#include "host/text.hpp"
#include "host/text_rows.hpp"

namespace tessera::fontart {

// How a colour is written: quote text on both sides of attribute values, "#"
// before the digits or not, and the colour-name mode (0: digits only).
struct DirectFontArtStyle {
  std::string_view quote;
  bool hash = true;
  std::int32_t name_mode = 0;
};

struct DirectFontArtSize {
  std::uint64_t appended = 0;     // bytes appended to the output, without the NUL
  std::size_t longest_piece = 0;  // longest text formatted at once (a tag with its letter)
};

// The colour set: one bit per colour value.
inline constexpr std::size_t kColourSetWords = (std::size_t{1} << 24) / 64;

// Exact size of what write_direct_font_art appends for this walk. With
// diffusion it runs the reducer's error rows: clear them before writing.
DirectFontArtSize direct_font_art_size(ConstPixelView src, int columns, int rows, const color::Reducer& reducer,
                                       const DirectFontArtStyle& style);

// Walks rows rows (memory order: row 0 is the bottom picture row) of columns
// pixels (both at least 1, within src), reducing each pixel by reducer with
// the dither index of (walk row, column). Appends the span opening and the
// first tag before the first pixel, "W" for every pixel, "</font>" and a new
// tag where the colour changes, "<br>\r\n" before the first pixel of every
// further row, and no closing text after the last "W"; terminates the text.
// Colours are compared as whole values. Every colour that opens a tag is
// recorded in colour_set (kColourSetWords words, cleared by the caller);
// returns the number of distinct colours recorded. row_start runs after the
// first pixel of every row but the first.
std::uint32_t write_direct_font_art(ConstPixelView src, int columns, int rows, const color::Reducer& reducer,
                                    const DirectFontArtStyle& style, std::span<std::uint64_t> colour_set, TextSink& out,
                                    RowHook row_start);

}  // namespace tessera::fontart

namespace tessera {

inline constexpr FieldDesc kConvertFontArtDirectFields[] = {
    kSourceScreenField,
    {"columns", "pixels of each row written, from the left edge; at most the width, <= 1 writes one", Role::Size},
    {"rows", "pixel rows written, from the bottom; at most the height, <= 1 writes one", Role::Size},
    {"reduction", "0 exact colours, otherwise a colour mode of Get_Color; any other value writes nothing"},
    {"spread", "1 ordered dither, 2 error diffusion, other plain"},
    kNameModeField,
    kNoHashField,
    {"progress", "progress window handle, stepped once per further row and once at the end", Role::Progress},
};
static_assert(std::size(kConvertFontArtDirectFields) == 8, "the count the meaning states");

inline constexpr ParamDesc kConvertFontArtDirectParams[] = {
    {Fetch::Variable,
     Role::ParamArray,
     0,
     "params",
     "parameter array of eight integers",
     {},
     kConvertFontArtDirectFields},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; must hold the longest tag"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the font art is appended to it"},
    kQuoteParam,
};

std::int32_t Convert_FontArt_Direct(HostInfo* host);

}  // namespace tessera
