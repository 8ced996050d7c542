// The memory a conversion may take (--max-memory), and the estimate of what
// table-art and font-art will hold, checked in steps: from the picture's
// declared size before it is decoded, from its counted colours before the
// census, and from the page's counted size before the page is made.
//
// The estimate adds up the tool's own arrays, by element count and size, in
// the phases where they are held together:
//   decoding   the file's bytes, the picture, a row buffer with alpha
//   colours    the picture, the source and active screens, the colour map
//   census     the active screen, the colour and index maps, Most_Color's
//              nodes and lookup index, by its growth, for the distinct colours
//   maps       the active screen, the colour and index maps, the tables per
//              colour (counts, colour texts, ranks), and the span maps held at
//              once: for table art the two run maps, the maps of the smallest
//              page so far and those of the plans counted side by side; for
//              font art the character counts and the nesting marks
// The page comes on top of the maps phase. Before decoding, the colours are
// not known and their tables are left out (the check refuses only what cannot
// fit with any colours); once the colour map is made they are counted, and
// the whole estimate is checked before the census is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tessera/runtime.hpp>

#include "cli/font_art.hpp"
#include "cli/table_art.hpp"

namespace tessera::cli {

// Three quarters of the machine's memory (or of the control group's limit,
// when lower): the rest is left to the system and its file cache, and a
// conversion that needs more would swap or be killed part-way.
std::uint64_t default_max_memory();

// The limit table-art and font-art check their estimates against.
void set_max_memory(std::uint64_t bytes);
std::uint64_t max_memory();

// A byte count, for page sizes and memory alike: decimal digits and an
// optional suffix k or K (thousands), M (millions) or G (billions). nullopt
// for anything else or a count past 2^64 - 1.
std::optional<std::uint64_t> parse_byte_count(std::string_view text);

// "12.3 MB" (MB of 2^20 bytes, one decimal).
std::string megabytes(std::uint64_t bytes);

// What the conversion holds for a w x h picture of the given distinct colours
// (0: not known, their tables left out) read from a file of file_bytes, in
// the phases above.
struct MemoryEstimate {
  std::uint64_t before_maps = 0;  // the most of decoding, colours and census
  std::uint64_t maps = 0;         // the maps phase without the page
  std::uint64_t most() const { return before_maps > maps ? before_maps : maps; }
};
MemoryEstimate table_art_memory(const TableArtOptions& o, int w, int h, std::uint64_t file_bytes,
                                std::uint64_t colours);
MemoryEstimate font_art_memory(const FontArtOptions& o, int w, int h, std::uint64_t file_bytes, std::uint64_t colours);

// Most_Color's working memory and tables for this many distinct colours.
std::uint64_t census_bytes(std::uint64_t colours);

// The span maps table art holds at once for these options (W x H elements
// each).
int table_art_maps_held(const TableArtOptions& o);

// The refusal of a w x h picture whose estimate passes the limit: the message
// after the file's name, or an empty text.
std::string memory_refusal(const MemoryEstimate& e, int w, int h);

// Installs the check that reading a picture makes of its declared size
// (io::set_size_check), for this conversion.
void check_memory_when_reading(const TableArtOptions& o);
void check_memory_when_reading(const FontArtOptions& o);

// Checks the whole estimate with the distinct colours of the colour map
// (distinct_colours), before the census: the refusal naming the input and the
// limit, or an empty text. The count is kept for the page checks below.
std::string colours_refusal(const TableArtOptions& o, int w, int h, std::int32_t colours);
std::string colours_refusal(const FontArtOptions& o, int w, int h, std::int32_t colours);

// The refusal of a direct writer's page of capacity bytes, or an empty text.
std::string direct_page_refusal(const TableArtOptions& o, int w, int h, std::uint64_t capacity);
std::string direct_page_refusal(const FontArtOptions& o, int w, int h, std::uint64_t capacity);

// The bytes left for table art's page beside its maps: a larger page is
// written to its file row by row.
std::uint64_t table_page_room(const TableArtOptions& o, int w, int h);

// The refusal of a font-art page of capacity bytes beside its maps, naming
// the input and the limit, or an empty text.
std::string font_page_refusal(const FontArtOptions& o, int w, int h, std::uint64_t capacity);

}  // namespace tessera::cli
