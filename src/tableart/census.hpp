// Colour census: every distinct colour of a colour map gets an index in order
// of first appearance, every cell its colour's index, every index a count and
// a colour text in the colour table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/text_rows.hpp"
#include "tableart/cell_map.hpp"

namespace tessera::tableart {

inline constexpr std::size_t kCensusBuckets = 6553;

// Bucket of a colour: (green * 30013 + red * 33023 + blue * 27011) mod 6553,
// from the three low bytes of the value (the sum stays below 2^31).
inline std::uint32_t census_bucket(std::uint32_t rgb) {
  const std::uint32_t r = rgb >> 16 & 0xFF;
  const std::uint32_t g = rgb >> 8 & 0xFF;
  const std::uint32_t b = rgb & 0xFF;
  return (g * 30013u + r * 33023u + b * 27011u) % kCensusBuckets;
}

// One remembered colour. first_cell is the writing-order position (y * w + x)
// of the first visited cell of the colour.
struct CensusNode {
  std::uint32_t rgb;  // the three colour bytes, red in bits 16..23
  std::int32_t index;
  std::int64_t first_cell;
  CensusNode* next;
};

// The hash table of one call: 6553 chains, new nodes appended at the end of
// theirs. Nodes come from working blocks of growing size; a node that cannot
// be had leaves its colour unremembered.
struct Census {
  std::array<CensusNode*, kCensusBuckets> heads{};
  std::array<CensusNode*, kCensusBuckets> tails{};  // the last node of each chain
  // A lookup index over the nodes, taken once a census holds many colours, so
  // that finding a colour does not walk a long chain. It changes no result:
  // when it cannot be had (or grown) the chains are walked as before. A slot
  // holds a node's colour and its place in the blocks, so a probe reads no node.
  WorkBlock<std::uint64_t> lookup;
  std::size_t lookup_nodes = 0;  // nodes entered in lookup
  static constexpr std::size_t kMaxBlocks = 40;
  WorkBlock<CensusNode> blocks[kMaxBlocks];
  std::size_t block_count = 0;
  std::size_t used = 0;  // nodes used in the last block
  bool lost = false;     // a node could not be had: some colour has more than one index
  // Between the two walks census_scan may make: blocks already taken, and
  // whether the last block asked for was refused.
  std::size_t held_blocks = 0;
  bool refused = false;
};

// The cells a census visits: in writing order, row 0 first and each row from
// column 0; with a mask, only the cells whose mask value is non-zero.
struct CensusInput {
  ConstCellMap colours;
  const std::int32_t* mask = nullptr;  // same layout as colours; null: every cell
};

// The read-only pass: fills census with the colours of the visited cells
// (compared as their three low bytes) and returns n, the number of indexes
// the writing pass will hand out. A colour whose node cannot be allocated gets
// an index but is not remembered, so a later cell of that colour gets a
// further one.
// The map is read in memory order, column by column; the result, the
// nodes and the working blocks asked for are those of
// census_scan_in_writing_order.
std::int32_t census_scan(CensusInput in, Census& census);

// The same pass over the cells one by one in writing order, numbering each
// new colour as it is met.
std::int32_t census_scan_in_writing_order(CensusInput in, Census& census);

// The writing pass over the same cells with the census of census_scan: each
// visited cell's index goes to indexes (same layout as the colour map) and
// counts[index] is increased by 1; the first cell of every index writes the
// index's colour text ("%02x%02x%02x" and a NUL) to bytes 8 * index to
// 8 * index + 6 of table, leaving byte 8 * index + 7 alone. Indexes stay below
// n: counts must hold n elements and table 8 * (n - 1) + 7 bytes. When every
// colour has its node, each cell's index is its node's, so the cells are
// walked in memory order; otherwise in writing order, handing out the further
// indexes as the scan did.
void census_write(CensusInput in, const Census& census, std::int32_t n, CellMap indexes, std::int32_t* counts,
                  char* table);

}  // namespace tessera::tableart

namespace tessera {

inline constexpr ParamDesc kMostColorParams[] = {
    {Fetch::IntOr, Role::Option, 0, "mask_mode",
     "below 1 every cell is counted; 1 or more only cells whose mask is non-zero"},
    kMapWidthParam,
    kMapHeightParam,
    kColourMapParam,
    {Fetch::Variable, Role::MapOutput, 0, "indexes", "colour index map (written for every counted cell)"},
    {Fetch::Variable, Role::MapOutput, 0, "counts", "colour counts (added to; the script clears it first)"},
    {Fetch::Variable, Role::MapInput, 0, "mask", "mask map (read only in mask mode)"},
    {Fetch::Variable, Role::TextOutput, 0, "table",
     "colour table (written): the colour text of index i at bytes 8i to 8i+6"},
};

std::int32_t Most_Color(HostInfo* host);

}  // namespace tessera
