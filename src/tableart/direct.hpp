// Direct table art: one table row per pixel row, horizontal runs of one
// colour merged with colspan, straight from a pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/frame.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"
#include "host/text.hpp"
#include "host/text_rows.hpp"

namespace tessera::tableart {

// The cell closing text chosen by the cell filler (1 line break, 2 space,
// 3 nested table, other: nothing) and, for filler 3, the border flag.
std::string_view direct_cell_closing(std::int32_t filler, std::int32_t border_flag);

// The document tail appended after the rows.
inline constexpr std::string_view kDirectDocumentTail = "</table>\r\n</body>\r\n</html>\r\n";

struct DirectTableSize {
  std::uint64_t appended = 0;     // bytes appended to the output, without the NUL
  std::size_t longest_piece = 0;  // longest text formatted at once (a cell with its row closing, or the tail)
};

// Exact size of what write_direct_table appends for these rows and columns
// (rows <= 0: the tail only).
DirectTableSize direct_table_size(ConstPixelView src, int columns, int rows, std::string_view closing);

// Appends rows rows (memory order: the bottom picture row first) of columns
// pixels each, then the document tail, and terminates the text. after_row runs
// after every finished row. Colours are compared as whole 0xRRGGBB values.
void write_direct_table(ConstPixelView src, int columns, int rows, std::string_view closing, TextSink& out,
                        RowHook after_row);

}  // namespace tessera::tableart

namespace tessera {

inline constexpr FieldDesc kConvertTableArtDirectFields[] = {
    kSourceScreenField,
    {"columns", "pixels of each row converted, from the left edge; 1..width", Role::Size},
    {"rows", "pixel rows converted, from the bottom; 1..height, or <= 0 for the document tail only", Role::Size},
    kCellFillerField,
    {"border", "with filler 3: non-zero adds border=\"0\" to the nested table"},
    kProgressField,
};

inline constexpr ParamDesc kConvertTableArtDirectParams[] = {
    {Fetch::Variable,
     Role::ParamArray,
     0,
     "params",
     "parameter array of six integers",
     {},
     kConvertTableArtDirectFields},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the document tail afterwards"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the rows and the tail are appended to it"},
};

std::int32_t Convert_TableArt_Direct(HostInfo* host);

}  // namespace tessera
