// Table-art pages that fit a size, and the picture a page draws.
//
// --max-bytes N looks for the page of at most N bytes that looks most like
// the picture. The candidates are the picture averaged over n x n blocks for
// a range of cell sizes n (each block one cell of n x n pixels, so the page
// keeps the picture's size on screen), each with its colours exact or
// reduced by every colour mode of Get_Color, plain, ordered or diffused, and
// the undithered ones also with near colours of neighbouring cells merged
// into regions of one colour at several distances (longer runs of one
// colour, which the page writes as fewer, spanned cells). Each
// candidate's fidelity is the squared error of what its page draws against
// the source (as PSNR), computed without making a page; the candidates are
// then taken best first, and each one's page size counted by the table-art
// counting pass (exact, nothing written) until one fits. Only that page is
// written: with near colours merged, from the merged cells in exact
// colours.
//
// --preview FILE.png writes the picture the page draws, one pixel a source
// pixel: the colours after reduction and block averaging, each cell's colour
// over its block. It is what a browser shows of the cells (the padding and
// spacing that --padding and --spacing add are not drawn in it).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/picture_io.hpp"
#include "cli/pipeline.hpp"
#include "cli/table_art.hpp"

namespace tessera::cli {

// The picture averaged over n x n blocks from the top-left corner: a picture
// of ceil(W / n) x ceil(H / n) pixels, each the mean of its block's pixels
// per channel, rounded to nearest (halves up). The blocks of the last column
// and row hold what is left of the picture.
io::Picture block_average(const io::Picture& picture, int n);

// The picture with its colours reduced as Get_Color reduces them (exact
// colours unchanged), made with the reduction kernel itself so that several
// can be made side by side. nullopt when its memory cannot be had.
std::optional<io::Picture> reduced_picture(const io::Picture& picture, Reduction reduction);

// What a page of these cells draws at one pixel a source pixel: each cell's
// colour over its n x n block, cut to width x height.
io::Picture blocks_drawn(const io::Picture& cells, int n, int width, int height);

// The sum of the squared channel differences between source and what the
// cells draw over it (as blocks_drawn(cells, n, W, H) would, without making
// it).
std::uint64_t drawn_error(const io::Picture& source, const io::Picture& cells, int n);

// The cells with near colours merged into regions of one colour, so that
// runs of one colour grow and the page merges more cells into spans and
// writes fewer. In reading order, each cell joins the region of its left
// neighbour when the mean colour of that region's cells so far is within
// distance of its own (Euclidean, over the three channels), else that of
// its upper neighbour when that one's is, else it starts a region; a region
// of kMostMerged cells takes no more. Every region is then drawn in the mean
// of its cells (rounded, halves up): the one colour of least squared error
// over them. Distance 0 keeps the cells.
inline constexpr std::int64_t kMostMerged = std::int64_t{1} << 22;
io::Picture merge_near(const io::Picture& cells, int distance);

// The source summed over n x n blocks, for the errors of many candidates of
// one cell size: each block's sum per channel, and the squares of all the
// source's channel values.
struct BlockSums {
  int n = 1;
  int width = 0, height = 0;        // the source's size
  std::vector<std::uint32_t> sums;  // per block and channel, blocks in rows top-down
  std::uint64_t squares = 0;
};
BlockSums block_sums(const io::Picture& source, int n);

// drawn_error(source, cells, n) from the source's block sums, a pass over
// the cells instead of the source: the sum over blocks of
// squares - 2 x cell x sum + pixels x cell^2, per channel.
std::uint64_t cells_error(const BlockSums& sums, const io::Picture& cells);

// What the search needs of a candidate's cells with near colours merged
// within a distance: cells_error(sums, merge_near(cells, distance)) and
// cell_corners of the merged cells, in one pass without making them, for
// each distance.
struct CellsMeasure {
  std::uint64_t error = 0;
  std::int64_t corners = 0;
  bool unchanged = true;  // the merged cells are the cells
};
std::vector<CellsMeasure> measure_cells(const BlockSums& sums, const io::Picture& cells,
                                        std::span<const int> distances);

// Peak signal-to-noise ratio in dB of a squared error over pixels x 3
// channels; infinity when the error is 0.
double psnr(std::uint64_t squared_error, std::int64_t pixels);

// Pixels whose colour differs from both their left and their upper
// neighbour (a pixel on the left or top edge counts as differing there).
// Each such pixel is the top-left corner of a cell in any table of
// one-colour cells, so a table of this picture has at least as many cells.
std::int64_t cell_corners(const io::Picture& picture);

// The fewest bytes a cell takes in any table-art page: "<td>", a cell of the
// page's colour, which carries no attribute.
inline constexpr std::uint64_t kLeastCellBytes = 4;
// The fewest a cell of another colour takes: "<td class=a>"; and in a
// colour attribute, "<td bgcolor=red>". A class costs its style rule once,
// at least ".a{background:red}".
inline constexpr std::uint64_t kLeastColouredCellBytes = 12;
inline constexpr std::uint64_t kLeastLoneCellBytes = 16;
inline constexpr std::uint64_t kLeastRuleBytes = 18;

// A size no table-art page of the picture is below, from the corners of each
// colour (cell_corners; a colour has at least as many cells): the k cells of
// a colour take at least k x kLeastColouredCellBytes and either their colour
// attributes' extra bytes or the class's rule, whichever is less; the
// page's colour, which takes kLeastCellBytes a cell, the one that saves the
// most (the one of most corners).
std::uint64_t least_page_bytes(const io::Picture& picture);

// One candidate page: its cell size, its reduction, the distance within
// which near colours are merged, how far what it draws is from the source,
// and a size no page of it is below.
struct FitCandidate {
  int cell = 1;
  Reduction reduction;
  int merge = 0;                  // merge_near distance; 0: none
  std::uint64_t error = 0;        // drawn_error against the source
  std::uint64_t least_bytes = 0;  // cell_corners x kLeastCellBytes
};

// The cell sizes tried for a width x height picture: 1, 2, 3, 4, 5, 6, 8, 10,
// 12, 16, 20, 24, 32, 48, 64, up to the first that makes one cell of the
// whole picture.
std::vector<int> fit_cell_sizes(int width, int height);

// The reductions tried: exact colours, then every colour mode of Get_Color
// plain, ordered and diffused.
std::vector<Reduction> fit_reductions();

// The distances within which near colours are merged, for the reductions
// without dithering (a dithered picture's pattern is what merging would
// undo): 0 (none) first.
std::vector<int> fit_merge_distances();

// The cells of a candidate's page: the picture averaged in blocks of its
// cell size, reduced, near colours merged. nullopt when the reduction's
// memory cannot be had.
std::optional<io::Picture> candidate_cells(const io::Picture& picture, const FitCandidate& c);

// The error and least size of a candidate left unmeasured: it is never
// counted.
inline constexpr std::uint64_t kUnmeasured = std::numeric_limits<std::uint64_t>::max();

// Every candidate of the picture (cell sizes outer, reductions, then merge
// distances inner), its error and least size measured, threads at a time.
// With a budget (0: none), the cell sizes are measured from the largest, and
// a candidate is left unmeasured when one of its reduction and merge
// distance with a larger cell size has a least size over the budget: by
// what search_fit takes of such candidates, its page is over the budget too.
// A merge that leaves the cells as they are is left unmeasured too: its page
// is that of distance 0.
std::vector<FitCandidate> fit_candidates(const io::Picture& picture, int threads, std::uint64_t budget = 0);

// The outcome of the search.
struct FitSearch {
  std::optional<std::size_t> chosen;  // the index of the page that fits
  std::uint64_t bytes = 0;            // its size
  std::size_t counted = 0;            // pages counted
  // When none fits: the smallest page counted, or none when no count was made.
  std::optional<std::size_t> smallest;
  std::uint64_t smallest_bytes = 0;
  bool failed = false;  // a count failed (count returned nullopt)
};

// Finds the candidate of least error (the first of equal ones) whose page,
// as count measures it, is at most budget bytes. Skipped without a count: a
// candidate whose least size passes the budget, or then its closer least
// size as least gives it (when given; it costs more to make), and one whose
// reduction and merge distance with a cell size at least as large was found
// over the budget, by a count or a least size (a larger cell size is taken
// never to make a larger page of the same colours; merging further is not,
// as the regions' means can be colours the reduction has not). When no
// candidate fits and none was counted, the one of least size is counted for
// the message.
FitSearch search_fit(std::span<const FitCandidate> candidates, std::uint64_t budget,
                     const std::function<std::optional<std::uint64_t>(const FitCandidate&)>& count,
                     const std::function<std::uint64_t(const FitCandidate&)>& least = {});

// The picture run_table_art converts: the one the fitting passed in, else
// the input file (or the sample). title is the input's file name.
std::optional<io::Picture> table_art_picture(const TableArtOptions& o, std::string& title, std::string& error);

// Pages above this size take a browser long to open.
inline constexpr std::uint64_t kLargePageBytes = 5'000'000;

// Warns of a page of more than kLargePageBytes made without --max-bytes.
void warn_large_page(const TableArtOptions& o, std::uint64_t bytes);

// Whether run_table_art hands the run to run_fitted_table_art: --max-bytes or
// --preview given, and no picture passed in yet.
bool fits_or_previews(const TableArtOptions& o);

// --max-bytes and --preview: reads the picture, fits it when asked, writes the
// page through run_table_art and then the preview. Returns the exit code.
int run_fitted_table_art(const TableArtOptions& o);

// Registers --max-bytes and --preview on the table-art command.
void add_fit_options(CLI::App* table_art, TableArtOptions& o);

}  // namespace tessera::cli
