// Font art from prepared cell maps: every cell becomes copies of a character
// text, coloured with font tags or CSS classes, one tag a run of equal colour
// and a line break after every row. A tag stays open across a line break when
// the colour continues, cells of the page colour are left untagged, and a
// short run inside a colour is nested in that colour's tag (the nesting
// marks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/format.hpp"
#include "host/frame.hpp"
#include "host/row_hook.hpp"
#include "host/text.hpp"
#include "host/text_rows.hpp"
#include "tableart/cell_map.hpp"

namespace tessera {

inline constexpr FieldDesc kConvertFontArtFields[] = {
    kMapWidthField,
    {"height", "H, rows of the maps; <= 0 writes nothing", Role::Size},
    {"page_colour", "cells of exactly this colour value get no tag", Role::Colour},
    kNameModeField,
    {"no_hash", "non-zero writes colour digits without \"#\" where the form allows it"},
    {"class_mode", "0 colour tags only; 1 class names in base 37; other class names in base 101"},
    kClassThresholdField,
    {"line_break", "1 \"<br>\"; other \"<br>\" and CR LF"},
    kAbortScreenField,
    kProgressField,
    {"style", "0 colours the characters; other colours characters and background alike"},
};

inline constexpr ParamDesc kConvertFontArtParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of 11 integers", {}, kConvertFontArtFields},
    kColourMapParam,
    {Fetch::Variable, Role::MapInput, 0, "characters",
     "character count map: copies of the character text per cell; 0 none"},
    kClassIndexesParam,
    kClassRanksParam,
    kClassCountsParam,
    {Fetch::Variable, Role::MapInput, 0, "marks", "nesting marks per cell: 0, 1 or 2 (from Nesting_Check)"},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the last tag or line end formatted"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the font art is appended to it"},
    {Fetch::Variable, Role::TextInput, 0, "character", "the text written for one character position"},
    kQuoteParam,
    kClassDigitsParam,
    kClassLettersParam,
};
static_assert(std::size(kConvertFontArtFields) == 11, "the count the meaning states");

inline constexpr ParamDesc kNestingCheckParams[] = {
    kMapWidthParam,
    kMapHeightParam,
    {Fetch::Int, Role::Colour, 0, "page_colour", "colour value of the page"},
    kColourMapParam,
    {Fetch::Variable, Role::MapOutput, 0, "marks",
     "nesting marks (written only where a mark is set; the script clears it first)"},
};

std::int32_t Convert_FontArt(HostInfo* host);
// Returns minus the number of 2-marks set; 0 when there are none or it refuses.
std::int32_t Nesting_Check(HostInfo* host);

}  // namespace tessera

namespace tessera::fontart {

// The parameter array of Convert_FontArt, one element per field.
inline constexpr std::size_t kFontArtFieldCount = std::size(kConvertFontArtFields);
struct FontArtOptions {
  std::int32_t w = 0, h = 0;
  std::int32_t page_colour = 0;  // cells of exactly this value get no tag
  std::int32_t name_mode = 0, no_hash = 0, class_mode = 0, class_threshold = 0;
  std::int32_t line_break_form = 0;  // 1 "<br>"; other "<br>\r\n"
  std::int32_t abort_screen = -1, progress = 0;
  std::int32_t style = 0;  // 0 coloured characters; other coloured blocks
};
// The options of a parameter array of kFontArtFieldCount elements.
FontArtOptions font_art_options(const std::int32_t* p);

// What the rows read: the colour, character count and nesting mark of every
// cell; the census arrays and the alphabets only for the tags that need them.
struct FontArtInputs {
  IntArray colour, characters, index, ranks, counts, marks;
  TextInput digits, letters;  // class alphabets
  std::string_view character_text, quote;
};

struct FontArtSize {
  std::int32_t status = 0;  // 0, or -2 when a map, index, rank or alphabet does not fit
  std::uint64_t appended = 0;
  std::uint64_t longest_piece = 0;  // a tag with the closing text before it, or a row end
};

// Working memory of both passes: the cells of a block of kFontArtBlockRows
// rows whose character count is not 0, with their column, count, colour,
// nesting mark and colour index.
inline constexpr int kFontArtBlockRows = 16;
inline constexpr int kFontArtCellFields = 5;
inline std::size_t font_art_block_ints(const FontArtOptions& o) {
  if (o.w < 1 || o.h < 1) return 0;
  const std::uint64_t n = static_cast<std::uint64_t>(kFontArtCellFields) *
                          static_cast<std::uint64_t>(o.h < kFontArtBlockRows ? o.h : kFontArtBlockRows) *
                          static_cast<std::uint64_t>(o.w);
  return n > SIZE_MAX / sizeof(std::int32_t) ? SIZE_MAX : static_cast<std::size_t>(n);
}

// The counting pass for W >= 1 and H >= 1: what write_font_art will append
// and its longest piece. It refuses (-2) a map read here that holds fewer than
// W x H elements, and, for a tag that is made in class mode, a colour index
// that is negative or beyond a known length of the counts (or, when the tag
// gets a class, of the ranks), a rank without a class name and an alphabet
// without an end. blocks: working memory of font_art_block_ints elements.
FontArtSize measure_font_art(const FontArtOptions& o, const FontArtInputs& in, std::int32_t* blocks);

// Appends the font art of W >= 1 columns and H >= 1 rows and terminates the
// text. State: the closing text (empty or "</font>"), the pending mark (first
// the mark of cell (0, 0)) and the continue flag. For each row y, each column
// x, skipping cells whose character count is 0:
//   page colour: the closing text, which is emptied;
//   else continue flag on: nothing;
//   else pending mark non-zero: the closing text when x > 0; the mark clears
//     and the closing text becomes "</font>" (the enclosing tag resumes);
//   else the cell's opening tag, after the closing text unless x = 0 or the
//     cell's mark is 1 or 2; the pending mark becomes the cell's mark (0 for
//     mark 2); the closing text becomes "</font>";
// then the character text, count times (none for a negative count), and the
// continue flag goes off. Row end: the last row appends the closing text.
// Otherwise, when (W - 1, y) and (0, y + 1) have one colour, the line break
// alone and the continue flag on; else the closing text and the line break
// when the pending mark is set, else by the mark of (0, y + 1): 1 the line
// break alone, 2 the line break alone and the closing text emptied, other the
// closing text and the line break; the continue flag off. Then a page colour
// at (0, y + 1) empties the closing text. after_row runs at the end of every
// row and may stop the walk. Colours compare as whole values; colour text is
// made from the three low bytes. Requires measure_font_art(...).status == 0
// and room for all of it.
WriteResult write_font_art(const FontArtOptions& o, const FontArtInputs& in, std::int32_t* blocks, TextSink& out,
                           RowHook after_row);

// Nesting marks over a W x H colour map (W, H >= 1), walked in reverse
// writing order (rows from the bottom, each from its last column; after
// (0, y) comes (W - 1, y - 1)), with e, the colour of the run after the
// current one, starting at -1. At each step from a cell Q to the cell P before
// it whose colour differs: P of the page colour marks Q with 2 and sets e to
// -1; else P of colour e marks Q with 1 and sets e to Q's colour; else e
// becomes Q's colour. Marks are written only where set. Returns the number of
// 2-marks.
std::int64_t set_nesting_marks(tableart::ConstCellMap colour, std::int32_t page_colour, tableart::CellMap marks);

}  // namespace tessera::fontart
