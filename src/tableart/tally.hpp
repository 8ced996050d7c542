// What the rows of merged-cell table art are made of, apart from the texts
// around them: how many cells, colspan, rowspan, width and height attributes
// a plan writes and their digits, and how many written cells carry each
// colour. One walk over a plan's maps gives the page's length for every
// layout, quote text, end-tag choice, class mode and class threshold, by
// arithmetic on the texts each of them formats; the tool compares the forms
// of a page that way without counting each one.
#pragma once

#include <cstdint>
#include <span>

#include "tableart/merged.hpp"

namespace tessera::tableart {

struct TableArtTally {
  std::int32_t status = 0;  // 0, or -2 when a map, index or size does not fit
  std::uint64_t rows = 0;   // H, or 0 without cells to walk
  std::uint64_t cells = 0;  // cells written
  std::uint64_t colspans = 0, colspan_digits = 0;
  std::uint64_t rowspans = 0, rowspan_digits = 0;
  std::uint64_t widths = 0, width_digits = 0;
  std::uint64_t heights = 0, height_digits = 0;
  std::uint64_t coloured_cells = 0;  // written cells not of the page colour
  bool stopped = false;              // the stop ended the walk: the counts so far
};

// Asked during the walk after whole columns, about every `cells` cells, with
// the tally so far (every count only grows from there); true ends the walk.
struct TallyStop {
  bool (*stop)(void* context, const TableArtTally& so_far) = nullptr;
  void* context = nullptr;
  std::int64_t cells = std::int64_t{1} << 20;
};

// Walks the plan's maps of job in memory order. coloured[i] receives the
// written cells whose colour is not the page colour and whose colour index
// (job.maps.index) is i; it is cleared first. Refuses (-2) what
// measure_table_art refuses about the maps and sizes, and an index outside
// coloured. The job's texts and census arrays are not read. A walk that the
// stop ends returns the tally so far, stopped set; what it has not walked is
// not checked.
//
// With workers above 1 the columns are split into that many ranges (at most
// one a column), each tallied into counts of its own and summed: a walk the
// stop does not end gives the same tally for every count. Every worker but
// the first counts colours in a block of its own (work_alloc); fewer workers
// are used when those blocks would take more than an eighth of the cells'
// count in elements, and one when they cannot be had. The stop is then asked
// by the workers, one at a time, with the sum of the counts every worker has
// reached so far (whole columns of each), about every `cells` cells walked in
// all; the tally of a stopped walk is the one the stop was asked with.
TableArtTally tally_table_art(const TableArtJob& job, std::span<std::uint64_t> coloured, TallyStop stop = {},
                              int workers = 1);

// The bytes Convert_TableArt appends for a job of this tally, without the
// colour and class attributes: the rows' openings and closings, every
// cell's fixed texts and size attributes, and the closings after the rows.
std::uint64_t tallied_rows_bytes(const TableArtTally& t, const TableArtOptions& o, const TableArtTexts& texts);

// At least the longest piece measure_table_art gives for a job of these
// options and texts, from the texts alone: the longest of the rows' openings
// and closings, the closings after the rows and a cell that carries every
// attribute with its longest value (spans of ten digits, sizes of eleven
// characters, and the longer of a colour attribute of colour_chars
// characters and a class attribute of the longest class name).
std::uint64_t longest_piece_bound(const TableArtTexts& texts, std::uint64_t colour_chars);

}  // namespace tessera::tableart
