/*
 * Finds the form of a table page that looks closest to a picture within a byte budget, and draws
 * its preview. fit_candidates lists combinations of cell size, colour reduction and merge distance
 * and measures error and least size from per-block sums, without building a page. search_fit then
 * goes from the smallest error up, drops candidates whose least size is over the budget and counts
 * real pages until one fits. run_fitted_table_art joins the two and hands the chosen cells to
 * run_table_art. Averaging comes before reduction, and reduction before merging, so the measures
 * describe the cells that are drawn.
 */
#include "cli/fit.hpp"

#include "cli/budget.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <numeric>
#include <thread>
#include <utility>

#include "color/mode_list.hpp"
#include "color/reduce.hpp"
#include "host/pixels.hpp"

namespace tessera::cli {
namespace {

// Rows are stored bottom-up while y counts from the top: in a picture 10 high, y = 0 is stored row
// 9. From the pointer returned, 3 * x steps to the right within the row, but the next row down has
// to be asked for anew.
const std::uint8_t* pixel_at(const io::Picture& p, int x, int y) {
  return p.pixels.data() + static_cast<std::ptrdiff_t>(p.height - 1 - y) * row_stride(p.width) +
         static_cast<std::ptrdiff_t>(x) * 3;
}

std::uint8_t* pixel_at(io::Picture& p, int x, int y) {
  return p.pixels.data() + static_cast<std::ptrdiff_t>(p.height - 1 - y) * row_stride(p.width) +
         static_cast<std::ptrdiff_t>(x) * 3;
}

// The buffer is zero-filled, row padding included, so callers need to write only the pixels.
io::Picture blank_picture(int width, int height) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(width)) * height)};
}

constexpr const char* kDitherNames[] = {"none", "ordered", "diffusion"};

// Names the candidate in the terms of the options that would give it. Mode 0 with merge 8 reads
// "exact colours and near colours merged within 8". The dither number indexes kDitherNames, so it
// has to be 0 to 2.
std::string describe_colours(const FitCandidate& c) {
  const Reduction r = c.reduction;
  std::string text = r.mode == 0 ? std::string("exact colours") : "--reduce " + std::to_string(r.mode);
  if (r.dither != 0) text += std::string(" --dither ") + kDitherNames[r.dither];
  if (c.merge != 0) text += " and near colours merged within " + std::to_string(c.merge);
  return text;
}

std::string describe_psnr(std::uint64_t error, std::int64_t pixels) {
  if (error == 0) return "PSNR infinite (exact)";
  char text[32];
  std::snprintf(text, sizeof text, "PSNR %.2f dB", psnr(error, pixels));
  return text;
}

// The picture whose pixels are the cells of a candidate's page, with the
// cell size and reduction set in t: the averaged picture, reduced by the
// page, or with near colours merged, the merged cells in exact colours.
std::optional<io::Picture> page_cells(const io::Picture& source, const FitCandidate& c, TableArtOptions& t) {
  t.cell = c.cell;
  // Merged cells have already been reduced by candidate_cells, so the page must show them as they
  // are; reducing them again could change the merged colours. Unmerged cells are only averaged
  // here, and the page does the reduction.
  t.reduction = c.merge != 0 ? Reduction{} : c.reduction;
  if (c.merge != 0) return candidate_cells(source, c);
  return block_average(source, c.cell);
}

// Returns the exit code so that a caller can print and leave in one statement.
int fail(const std::string& error) {
  std::fprintf(stderr, "tessera: %s\n", error.c_str());
  return 1;
}

}  // namespace

// A mode that find_colour_mode does not know gives the picture back unchanged. An empty result
// means only that diffusion could not get its error rows; callers have to check for it.
std::optional<io::Picture> reduced_picture(const io::Picture& picture, Reduction reduction) {
  const std::optional<color::ColourMode> mode = color::find_colour_mode(reduction.mode);
  if (!mode) return picture;  // exact colours
  const color::Spread spread = color::spread_of(reduction.dither);
  color::ErrorRows rows;
  if (spread == color::Spread::Diffusion && !color::take_error_rows(rows, static_cast<std::size_t>(picture.width)))
    return std::nullopt;
  io::Picture out = blank_picture(picture.width, picture.height);
  // reduce_picture fills an entry for each pixel, but only the drawn picture is wanted here, so
  // the map is dropped.
  std::vector<std::int32_t> map(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  const ConstPixelView src{picture.pixels.data(), picture.width, picture.height, row_stride(picture.width)};
  const PixelView dst{out.pixels.data(), out.width, out.height, row_stride(out.width)};
  color::reduce_picture(src, dst, map, *mode, spread, &rows);
  return out;
}

// Sizes are rounded up, so blocks at the right and bottom edges may be partial: a width of 10 with
// n = 4 gives 3 blocks, the last 2 pixels wide. n must be at least 1.
io::Picture block_average(const io::Picture& picture, int n) {
  const int w = (picture.width + n - 1) / n, h = (picture.height + n - 1) / n;
  io::Picture out = blank_picture(w, h);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(w) * 3);
  for (int by = 0; by < h; ++by) {
    // One row of blocks is summed at a time, so the sums start again from zero for each.
    std::fill(sums.begin(), sums.end(), 0);
    const int y_end = std::min(picture.height, (by + 1) * n);
    for (int y = by * n; y < y_end; ++y) {
      const std::uint8_t* row = pixel_at(picture, 0, y);
      for (int x = 0; x < picture.width; ++x)
        for (int c = 0; c < 3; ++c) sums[static_cast<std::size_t>(x / n) * 3 + c] += row[3 * x + c];
    }
    for (int bx = 0; bx < w; ++bx) {
      // Counts only the pixels inside the picture, so that an edge block is not darkened by pixels
      // that do not exist. Adding half the count rounds to nearest: a sum of 10 over 4 pixels
      // gives (10 + 2) / 4 = 3.
      const std::uint64_t count =
          static_cast<std::uint64_t>(std::min(picture.width, (bx + 1) * n) - bx * n) * (y_end - by * n);
      std::uint8_t* p = pixel_at(out, bx, by);
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(bx) * 3 + c] + count / 2) / count);
    }
  }
  return out;
}

// Undoes the shrinking of block_average at the exact source size, cutting edge blocks short. cells
// must have a cell for every block, that is, both sides divided by n and rounded up.
io::Picture blocks_drawn(const io::Picture& cells, int n, int width, int height) {
  io::Picture out = blank_picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put_pixel_rgb(pixel_at(out, x, y), pixel_rgb(pixel_at(cells, x / n, y / n)));
  return out;
}

// Gives the squared difference between source and what blocks_drawn would make of cells, summed
// over the three channels, without building that picture.
std::uint64_t drawn_error(const io::Picture& source, const io::Picture& cells, int n) {
  std::uint64_t sum = 0;
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* s = pixel_at(source, 0, y);
    const std::uint8_t* d = pixel_at(cells, 0, y / n);
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int e = s[3 * x + c] - d[3 * (x / n) + c];
        sum += static_cast<std::uint64_t>(e * e);
      }
  }
  return sum;
}

namespace {

// The regions of merge_near: each cell's region, top-down in rows, and
// each region's colour; held from one merge to the next of a candidate's
// cells so that their memory is taken once.
struct Regions {
  // The running total of one region; the sums are in the picture's channel order, and sum / count
  // is the mean that new cells are compared with.
  struct Region {
    std::uint32_t count;
    std::uint32_t sum[3];  // at most kMostMerged x 255
  };
  std::vector<Region> regions;
  // Index into regions for each cell, and into colour once the scan is over.
  std::vector<std::uint32_t> label;
  // The rounded mean of each region, packed by pixel_rgb; filled last, because a mean keeps moving
  // while cells join.
  std::vector<std::uint32_t> colour;
};

void merge_regions(const io::Picture& cells, int distance, Regions& into) {
  const std::int64_t limit = std::int64_t{distance} * distance;
  // Each cell joins the region of its left or upper neighbour when its mean
  // so far is near enough, or starts one; a region is drawn in the mean of
  // its cells. Near enough: the squared distance to sum / count, scaled by
  // count^2 to stay in integers (kMostMerged keeps that in range).
  std::vector<Regions::Region>& regions = into.regions;
  regions.clear();
  const std::size_t w = static_cast<std::size_t>(cells.width);
  std::vector<std::uint32_t>& label = into.label;
  label.resize(w * static_cast<std::size_t>(cells.height));
  // Example: a region of 2 cells with sums of 20 has mean 10. A cell of 14 in each channel gives d
  // = 14 x 2 - 20 = 8, so sum = 192; with distance 8 the bound is 64 x 4 = 256, and the cell
  // joins.
  const auto near = [&](const std::uint8_t* own, const Regions::Region& g) {
    // A full region takes no more cells, so a larger even area goes on in a new region.
    if (g.count >= kMostMerged) return false;
    const std::int64_t count = g.count;
    std::int64_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      const std::int64_t d = own[c] * count - g.sum[c];
      sum += d * d;
    }
    return sum <= limit * count * count;
  };
  for (int y = 0; y < cells.height; ++y) {
    const std::uint8_t* row = pixel_at(cells, 0, y);
    std::uint32_t* labels = label.data() + static_cast<std::size_t>(y) * w;
    const std::uint32_t* above = labels - w;
    for (int x = 0; x < cells.width; ++x) {
      const std::uint8_t* own = row + 3 * x;
      std::uint32_t r = static_cast<std::uint32_t>(regions.size());
      // The left region is tried first. Two regions that meet at a cell are never joined, even
      // when both are near enough; the cell goes to one of them.
      if (x > 0 && near(own, regions[labels[x - 1]]))
        r = labels[x - 1];
      else if (y > 0 && near(own, regions[above[x]]))
        r = above[x];
      else
        regions.push_back({0, {0, 0, 0}});
      // Taken after the push_back above, which may move the vector's elements. A new region starts
      // at count 0 and gets its first cell here, so no count is 0 when the means are divided.
      Regions::Region& g = regions[r];
      ++g.count;
      for (int c = 0; c < 3; ++c) g.sum[c] += own[c];
      labels[x] = r;
    }
  }
  into.colour.resize(regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Regions::Region& g = regions[i];
    std::uint8_t mean[3];
    // Doubling both parts rounds to nearest in integers: a sum of 7 over 2 cells gives (14 + 2) /
    // 4 = 4.
    for (int c = 0; c < 3; ++c)
      mean[c] = static_cast<std::uint8_t>((2 * std::uint64_t{g.sum[c]} + g.count) / (2 * std::uint64_t{g.count}));
    into.colour[i] = pixel_rgb(mean);
  }
}

}  // namespace

// Needs two passes, since a region's colour is known only after its last cell has joined. A
// distance of 0 or less returns the cells as they are.
io::Picture merge_near(const io::Picture& cells, int distance) {
  if (distance <= 0) return cells;
  Regions regions;
  merge_regions(cells, distance, regions);
  io::Picture out = blank_picture(cells.width, cells.height);
  for (int y = 0; y < cells.height; ++y) {
    const std::uint32_t* labels = regions.label.data() + static_cast<std::size_t>(y) * cells.width;
    std::uint8_t* row = pixel_at(out, 0, y);
    for (int x = 0; x < cells.width; ++x) put_pixel_rgb(row + 3 * x, regions.colour[labels[x]]);
  }
  return out;
}

// Keeps what is needed to work out the error of any colours on this block grid without going back
// to the source: each block's sum per channel and the sum of all squared values. At a block size
// of 64, the largest in fit_cell_sizes, a sum is at most 64 x 64 x 255 = 1044480, well within 32
// bits.
BlockSums block_sums(const io::Picture& source, int n) {
  BlockSums b{n, source.width, source.height, {}, 0};
  const int w = (source.width + n - 1) / n, h = (source.height + n - 1) / n;
  b.sums.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* row = pixel_at(source, 0, y);
    std::uint32_t* sums = b.sums.data() + static_cast<std::size_t>(y / n) * w * 3;
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = row[3 * x + c];
        sums[static_cast<std::size_t>(x / n) * 3 + c] += v;
        b.squares += v * v;
      }
  }
  return b;
}

// Gives the result of drawn_error from the sums, by expanding the square: for N pixels of a block
// drawn as v, the error is the squares - 2 v x sum + N v x v. Values 10 and 14 drawn as 12 give
// 296 + 12 x (2 x 12 - 2 x 24) = 8, which is 4 + 4. cells must be on the same block grid as b.
std::uint64_t cells_error(const BlockSums& b, const io::Picture& cells) {
  // Signed: the middle term is subtracted before the last is added.
  std::int64_t sum = static_cast<std::int64_t>(b.squares);
  for (int by = 0; by < cells.height; ++by) {
    const std::int64_t rows = std::min(b.height, (by + 1) * b.n) - by * b.n;
    const std::uint8_t* d = pixel_at(cells, 0, by);
    const std::uint32_t* s = b.sums.data() + static_cast<std::size_t>(by) * cells.width * 3;
    for (int bx = 0; bx < cells.width; ++bx) {
      const std::int64_t pixels = rows * (std::min(b.width, (bx + 1) * b.n) - bx * b.n);
      for (int c = 0; c < 3; ++c) {
        const std::int64_t v = d[3 * bx + c];
        sum += v * (pixels * v - 2 * static_cast<std::int64_t>(s[3 * bx + c]));
      }
    }
  }
  return static_cast<std::uint64_t>(sum);
}

// Does the work of cells_error and cell_corners in one pass for each distance, straight from the
// region colours, so no merged picture is built. The results are in the order of distances; a
// distance of 0 measures the cells as given.
std::vector<CellsMeasure> measure_cells(const BlockSums& b, const io::Picture& cells, std::span<const int> distances) {
  const std::size_t w = static_cast<std::size_t>(cells.width);
  // The pixels of each block column.
  std::vector<std::int64_t> widths(w);
  for (std::size_t bx = 0; bx < w; ++bx)
    widths[bx] = std::min(b.width, (static_cast<int>(bx) + 1) * b.n) - static_cast<int>(bx) * b.n;
  Regions regions;
  std::vector<std::uint32_t> above(w), row(w);
  std::vector<CellsMeasure> out;
  for (const int distance : distances) {
    // The colour of each cell, row by row, from the regions or the cells.
    if (distance > 0) merge_regions(cells, distance, regions);
    CellsMeasure m;
    std::int64_t sum = static_cast<std::int64_t>(b.squares);
    for (int by = 0; by < cells.height; ++by) {
      if (distance > 0) {
        const std::uint32_t* labels = regions.label.data() + static_cast<std::size_t>(by) * w;
        for (std::size_t x = 0; x < w; ++x) row[x] = regions.colour[labels[x]];
      } else {
        const std::uint8_t* p = pixel_at(cells, 0, by);
        for (std::size_t x = 0; x < w; ++x) row[x] = pixel_rgb(p + 3 * x);
      }
      const std::int64_t rows = std::min(b.height, (by + 1) * b.n) - by * b.n;
      const std::uint32_t* s = b.sums.data() + static_cast<std::size_t>(by) * w * 3;
      // Compares with the unmerged cells only until the first difference, which settles the answer
      // for this distance.
      if (distance > 0 && m.unchanged) {
        const std::uint8_t* p = pixel_at(cells, 0, by);
        for (std::size_t x = 0; x < w && m.unchanged; ++x) m.unchanged = row[x] == pixel_rgb(p + 3 * x);
      }
      for (std::size_t bx = 0; bx < w; ++bx) {
        const std::uint32_t colour = row[bx];
        // The same test as in cell_corners. above is not read in the first row, where it may still
        // hold the last row of the distance before.
        if ((bx == 0 || row[bx - 1] != colour) && (by == 0 || above[bx] != colour)) ++m.corners;
        const std::int64_t pixels = rows * widths[bx];
        // The channels in picture order: blue, green, red.
        for (int c = 0; c < 3; ++c) {
          const std::int64_t v = colour >> (8 * c) & 255;
          sum += v * (pixels * v - 2 * static_cast<std::int64_t>(s[3 * bx + c]));
        }
      }
      // Makes this row the one above for the next pass; the old buffer is then overwritten in
      // full.
      std::swap(row, above);
    }
    m.error = static_cast<std::uint64_t>(sum);
    out.push_back(m);
  }
  return out;
}

// The mean is over three channels a pixel. An error of 300 over 100 pixels is a mean of 1, which
// gives about 48.13 dB; no error at all gives infinity rather than a division by zero.
double psnr(std::uint64_t squared_error, std::int64_t pixels) {
  if (squared_error == 0) return std::numeric_limits<double>::infinity();
  const double mse = static_cast<double>(squared_error) / (3.0 * static_cast<double>(pixels));
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Counts cells that match neither their left nor their upper neighbour. However the cells are
// joined into one-colour rectangles, such a cell must be a rectangle's top left, so this is a
// lower bound on their number. It can be below the real one: rows A A and A B give 2, though an L
// of A alone takes two rectangles.
std::int64_t cell_corners(const io::Picture& picture) {
  std::int64_t corners = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = pixel_rgb(pixel_at(picture, x, y));
      const bool left = x > 0 && pixel_rgb(pixel_at(picture, x - 1, y)) == c;
      const bool up = y > 0 && pixel_rgb(pixel_at(picture, x, y - 1)) == c;
      if (!left && !up) ++corners;
    }
  return corners;
}

// A closer bound than corners x kLeastCellBytes, since it also charges for colours. Sorting puts
// equal colours together, so each run's length is the number of corners of that colour.
std::uint64_t least_page_bytes(const io::Picture& picture) {
  std::vector<std::uint32_t> colours;  // the colour of each corner
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = pixel_rgb(pixel_at(picture, x, y));
      const bool left = x > 0 && pixel_rgb(pixel_at(picture, x - 1, y)) == c;
      const bool up = y > 0 && pixel_rgb(pixel_at(picture, x, y - 1)) == c;
      if (!left && !up) colours.push_back(c);
    }
  std::ranges::sort(colours);
  // Each colour's cells at their least; the page's colour saves the most.
  const auto least_of = [](std::uint64_t cells) {
    return cells * kLeastColouredCellBytes +
           std::min(cells * (kLeastLoneCellBytes - kLeastColouredCellBytes), kLeastRuleBytes);
  };
  std::uint64_t sum = 0, most = 0;
  for (std::size_t i = 0, j = 0; i < colours.size(); i = j) {
    while (j < colours.size() && colours[j] == colours[i]) ++j;
    sum += least_of(j - i);
    most = std::max<std::uint64_t>(most, j - i);
  }
  // The most frequent colour is taken out again and charged the plain cell cost. With 5 corners of
  // one colour and 2 of another, the result is least_of(2) + 5 x kLeastCellBytes.
  return colours.empty() ? 0 : sum - least_of(most) + most * kLeastCellBytes;
}

// Stops at the first size that covers the picture with a single cell, as larger ones would give
// the same cell again: a 30 x 20 picture ends at 32.
std::vector<int> fit_cell_sizes(int width, int height) {
  std::vector<int> sizes;
  for (const int n : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 48, 64}) {
    sizes.push_back(n);
    if (n >= width && n >= height) break;
  }
  return sizes;
}

// Exact colours come first, and the order matters for ties: search_fit sorts stably, so of
// candidates with equal error the earlier one is tried first.
std::vector<Reduction> fit_reductions() {
  std::vector<Reduction> reductions = {{0, 0}};
  for (const std::int32_t mode : color::kColourModeNumbers)
    for (int dither = 0; dither < 3; ++dither) reductions.push_back({mode, dither});
  return reductions;
}

// 0 has to stay first, because fit_candidates gives dithered reductions only the first distance.
std::vector<int> fit_merge_distances() { return {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64}; }

// Averages, reduces and then merges, the order fit_candidates measures in. Empty when the
// reduction could not be made.
std::optional<io::Picture> candidate_cells(const io::Picture& picture, const FitCandidate& c) {
  std::optional<io::Picture> shown = reduced_picture(block_average(picture, c.cell), c.reduction);
  if (shown && c.merge > 0) *shown = merge_near(*shown, c.merge);
  return shown;
}

namespace {

// Calls work(i) for every i below count, threads at a time, the next i
// taken by whichever thread is free.
void for_each_index(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
  // Each next++ hands out a different index, so no index is worked on twice; work should write
  // only to places that belong to its own index.
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  };
  std::vector<std::thread> helpers;
  // The calling thread works too, so 4 threads start 3 helpers, and there are never more threads
  // than indexes. A threads value below 1 counts as 1.
  for (int t = 1; t < std::min<int>(std::max(threads, 1), static_cast<int>(count)); ++t) helpers.emplace_back(run);
  run();
  // Waiting here keeps alive what work refers to, and makes all results ready when the call
  // returns.
  for (std::thread& t : helpers) t.join();
}

}  // namespace

// A budget of 0 measures all combinations. Otherwise a reduction and distance found over the
// budget at one cell size is not measured at smaller sizes, and those candidates keep kUnmeasured.
// The whole list is laid out before the threads start, so they fill in existing entries and
// nothing moves.
std::vector<FitCandidate> fit_candidates(const io::Picture& picture, int threads, std::uint64_t budget) {
  const std::vector<int> sizes = fit_cell_sizes(picture.width, picture.height);
  const std::vector<Reduction> reductions = fit_reductions();
  const std::vector<int> distances = fit_merge_distances();
  std::vector<io::Picture> averaged(sizes.size());
  std::vector<BlockSums> sums(sizes.size());
  for_each_index(sizes.size(), threads, [&](std::size_t s) {
    averaged[s] = block_average(picture, sizes[s]);
    sums[s] = block_sums(picture, sizes[s]);
  });
  // The candidates of a cell size and reduction, one for each merge distance
  // (only 0 when dithered), follow each other in the list.
  std::vector<FitCandidate> candidates;
  std::vector<std::size_t> first(sizes.size() * reductions.size());
  for (std::size_t s = 0; s < sizes.size(); ++s)
    for (std::size_t r = 0; r < reductions.size(); ++r) {
      first[s * reductions.size() + r] = candidates.size();
      const std::size_t merges = reductions[r].dither == 0 ? distances.size() : 1;
      for (std::size_t m = 0; m < merges; ++m)
        candidates.push_back({sizes[s], reductions[r], distances[m], kUnmeasured, kUnmeasured});
    }
  const auto merges_of = [&](std::size_t r) { return reductions[r].dither == 0 ? distances.size() : 1; };
  // The cell sizes from the largest, the reductions of each side by side;
  // per reduction and merge distance, whether its least size was over the
  // budget at this or a larger cell size.
  std::vector<std::vector<bool>> over(reductions.size(), std::vector<bool>(distances.size(), false));
  // One size has to be finished before the next smaller one starts, as its over marks decide what
  // is still measured there.
  for (std::size_t s = sizes.size(); s-- > 0;) {
    for_each_index(reductions.size(), threads, [&](std::size_t r) {
      const std::size_t at = first[s * reductions.size() + r];
      std::vector<int> wanted;
      // Leads from a place in the measured results back to the distance. If the second of 0, 4, 8
      // is over, wanted is 0, 8 and index is 0, 2, so the second result goes to at + 2.
      std::vector<std::size_t> index;
      for (std::size_t m = 0; m < merges_of(r); ++m)
        if (budget == 0 || !over[r][m]) wanted.push_back(distances[m]), index.push_back(m);
      if (wanted.empty()) return;  // every one over
      const std::optional<io::Picture> shown = reduced_picture(averaged[s], reductions[r]);
      if (!shown) return;  // a reduction that cannot be made is never chosen
      const std::vector<CellsMeasure> measured = measure_cells(sums[s], *shown, wanted);
      for (std::size_t k = 0; k < measured.size(); ++k) {
        FitCandidate& c = candidates[at + index[k]];
        c.error = measured[k].error;
        c.least_bytes = static_cast<std::uint64_t>(measured[k].corners) * kLeastCellBytes;
        // Has to come before the line that may replace least_bytes with kUnmeasured, or that value
        // would be compared with the budget and wrongly end this distance for the smaller cell
        // sizes.
        if (budget != 0 && c.least_bytes > budget) over[r][index[k]] = true;
        // Merged cells that are the cells make the page of distance 0.
        if (c.merge != 0 && measured[k].unchanged) c.error = c.least_bytes = kUnmeasured;
      }
    });
  }
  return candidates;
}

// Candidates are tried by growing error, so the first page that fits is the closest of those
// tried, and the search ends there. The checks go from cheap to costly: the stored least size,
// pages already over, the closer least size, then the full count. least may be empty; a count
// without a result stops the search with failed set.
FitSearch search_fit(std::span<const FitCandidate> candidates, std::uint64_t budget,
                     const std::function<std::optional<std::uint64_t>(const FitCandidate&)>& count,
                     const std::function<std::uint64_t(const FitCandidate&)>& least) {
  FitSearch s;
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, {}, [&](std::size_t k) { return candidates[k].error; });
  // Per reduction, the cell sizes and merge distances whose pages were over
  // the budget.
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> over;
  const auto measure = [&](std::size_t k) {
    const std::optional<std::uint64_t> bytes = count(candidates[k]);
    ++s.counted;
    if (!bytes) s.failed = true;
    return bytes;
  };
  for (const std::size_t k : order) {
    const FitCandidate& c = candidates[k];
    std::vector<std::pair<int, int>>& over_here = over[{c.reduction.mode, c.reduction.dither}];
    if (c.least_bytes > budget) {
      // An unmeasured candidate says nothing about its size, so it must not rule out others.
      if (c.least_bytes != kUnmeasured) over_here.emplace_back(c.cell, c.merge);
      continue;
    }
    // With the same reduction and distance, smaller cells are taken to need a larger page. Once
    // cell size 4 with merge 8 is over, sizes 1 to 4 with merge 8 are passed over uncounted.
    if (std::ranges::any_of(over_here, [&](std::pair<int, int> o) { return o.first >= c.cell && o.second == c.merge; }))
      continue;
    if (least && least(c) > budget) {
      over_here.emplace_back(c.cell, c.merge);
      continue;
    }
    const std::optional<std::uint64_t> bytes = measure(k);
    if (!bytes) return s;
    if (*bytes <= budget) {
      s.chosen = k;
      s.bytes = *bytes;
      return s;
    }
    over_here.emplace_back(c.cell, c.merge);
    // Kept for the message when nothing fits.
    if (!s.smallest || *bytes < s.smallest_bytes) s.smallest = k, s.smallest_bytes = *bytes;
  }
  // When every candidate was ruled out without a count, the one with the smallest least size is
  // counted anyway, so that the caller can still name a real page size.
  if (s.counted == 0 && !candidates.empty()) {
    const auto least = std::ranges::min_element(candidates, {}, &FitCandidate::least_bytes);
    const std::size_t k = static_cast<std::size_t>(least - candidates.begin());
    const std::optional<std::uint64_t> bytes = measure(k);
    if (!bytes) return s;
    if (*bytes <= budget) {  // cannot be: its least size is over the budget
      s.chosen = k;
      s.bytes = *bytes;
      return s;
    }
    s.smallest = k;
    s.smallest_bytes = *bytes;
  }
  return s;
}

// A picture already in memory is copied and takes its title from the input's file name, or
// "sample" without one: images/cat.png gives cat.png. Otherwise the input is read.
std::optional<io::Picture> table_art_picture(const TableArtOptions& o, std::string& title, std::string& error) {
  if (o.picture == nullptr) return read_input(o.input, title, error);
  title = o.input.empty() ? std::string("sample") : std::filesystem::path(o.input).filename().string();
  return *o.picture;
}

void warn_large_page(const TableArtOptions& o, std::uint64_t bytes) {
  // Silent when a limit was chosen, as the size was then the user's decision.
  if (o.max_bytes != 0 || bytes <= kLargePageBytes) return;
  std::fprintf(stderr,
               "tessera: warning: the page is %llu bytes, more than 5 MB, which a browser is slow to open: "
               "--max-bytes 1M fits it to a size, --reduce makes it smaller\n",
               static_cast<unsigned long long>(bytes));
}

bool fits_or_previews(const TableArtOptions& o) {
  // False once a picture is set, as in the options run_fitted_table_art passes to run_table_art,
  // so a fitted page is not fitted again.
  return o.picture == nullptr && !o.direct && (o.max_bytes != 0 || !o.preview.empty());
}

// Without a limit the cells are the source itself and only the preview is added. The page is made
// before the preview, and no preview is written if the page fails.
int run_fitted_table_art(const TableArtOptions& o) {
  std::string title, error;
  std::optional<io::Picture> source = read_input(o.input, title, error);
  if (!source) return fail(error);
  TableArtOptions page = o;
  io::Picture cells;  // the picture whose pixels are the page's cells
  int block = 1;      // source pixels a cell covers, across and down
  if (o.max_bytes == 0) {
    cells = *source;
  } else {
    const std::vector<FitCandidate> candidates = fit_candidates(*source, o.threads, o.max_bytes);
    // The cells of the candidate last looked at: its closer least size is
    // taken from them, and then its count.
    const FitCandidate* held = nullptr;
    std::optional<io::Picture> held_cells;
    TableArtOptions t = o;
    const auto cells_of = [&](const FitCandidate& c) -> const std::optional<io::Picture>& {
      // Compares addresses, which works because candidates stays unchanged and search_fit passes
      // references to its elements. t is reset along with the cells, so the two always belong
      // together.
      if (held != &c) {
        t = o;
        held_cells = page_cells(*source, c, t);
        held = &c;
      }
      return held_cells;
    };
    // Of the colours the page shows: the page's cells reduced as the page
    // reduces them.
    const auto least = [&](const FitCandidate& c) -> std::uint64_t {
      const std::optional<io::Picture>& cells_here = cells_of(c);
      if (!cells_here) return 0;  // the count says when there are none
      // Exact cells are what the page shows. Otherwise the reduction is applied first, since equal
      // colours after it mean fewer corners and a smaller bound.
      if (t.reduction.mode == 0) return least_page_bytes(*cells_here);
      const std::optional<io::Picture> shown = reduced_picture(*cells_here, t.reduction);
      return shown ? least_page_bytes(*shown) : 0;
    };
    const FitSearch s = search_fit(
        candidates, o.max_bytes,
        [&](const FitCandidate& c) -> std::optional<std::uint64_t> {
          const std::optional<io::Picture>& cells_here = cells_of(c);
          if (!cells_here) {
            std::fprintf(stderr, "tessera: no memory for the colours of cell size %d, %s\n", c.cell,
                         describe_colours(c).c_str());
            return std::nullopt;
          }
          std::uint64_t bytes = 0;
          // A copy of the settings with counted set makes run_table_art report the page's size in
          // bytes.
          TableArtOptions counting = t;
          counting.picture = &*cells_here;
          counting.counted = &bytes;
          if (run_table_art(counting) != 0) return std::nullopt;
          return bytes;
        },
        least);
    if (s.failed) return 1;  // the count said why
    const std::int64_t pixels = std::int64_t{source->width} * source->height;
    if (!s.chosen) {
      std::string smallest;
      if (s.smallest) {
        const FitCandidate& c = candidates[*s.smallest];
        smallest = "; the smallest page counted is " + std::to_string(s.smallest_bytes) + " bytes (cell size " +
                   std::to_string(c.cell) + ", " + describe_colours(c) + ")";
      }
      return fail("no page of this picture fits in " + std::to_string(o.max_bytes) + " bytes" + smallest);
    }
    const FitCandidate& c = candidates[*s.chosen];
    std::fprintf(stderr, "tessera: fitted to %llu bytes: cell size %d, %s: %llu bytes, %s (%zu pages counted)\n",
                 static_cast<unsigned long long>(o.max_bytes), c.cell, describe_colours(c).c_str(),
                 static_cast<unsigned long long>(s.bytes), describe_psnr(c.error, pixels).c_str(), s.counted);
    block = c.cell;
    // Reuses the cells when the chosen candidate was the last one looked at; otherwise makes them
    // again, which also sets t for the two lines that copy from it.
    std::optional<io::Picture>& chosen_cells = held == & c ? held_cells : held_cells = page_cells(*source, c, t);
    if (!chosen_cells) return fail("no memory for the page's colours");
    page.cell = t.cell;
    page.reduction = t.reduction;
    cells = std::move(*chosen_cells);
  }
  // Only a pointer is handed over, so cells has to live until run_table_art returns.
  page.picture = &cells;
  if (const int code = run_table_art(page); code != 0) return code;
  if (o.preview.empty()) return 0;
  // The preview applies the page's own reduction to the cells, so it shows the page's colours, and
  // its PSNR is measured against the source.
  const std::optional<io::Picture> shown = reduced_picture(cells, page.reduction);
  if (!shown) return fail("no memory for the preview");
  if (!io::write_picture(o.preview, blocks_drawn(*shown, block, source->width, source->height), error))
    return fail(error);
  std::fprintf(
      stderr, "tessera: preview written to %s, %s\n", o.preview.c_str(),
      describe_psnr(drawn_error(*source, *shown, block), std::int64_t{source->width} * source->height).c_str());
  return 0;
}

// The options for --cell, --reduce, --dither and --direct must already be on table_art, because
// the exclusions look them up by name. o is held by reference and has to outlive the parsing.
void add_fit_options(CLI::App* table_art, TableArtOptions& o) {
  CLI::Option* max_bytes =
      table_art
          ->add_option_function<std::string>(
              "--max-bytes", [&o](const std::string& text) { o.max_bytes = parse_byte_count(text).value_or(0); },
              "Largest page in bytes (k: thousands, M: millions; default: no limit): the page of at most this size "
              "that looks most like the picture, among cell sizes (the picture averaged over blocks of that many "
              "pixels a side, a cell each), colour reductions, dithering and near colours merged")
          ->check(CLI::Validator(
              [](std::string& text) {
                const std::optional<std::uint64_t> bytes = parse_byte_count(text);
                // Zero is refused because max_bytes == 0 stands for no limit. An empty string
                // tells CLI11 that the value is accepted.
                return bytes && *bytes > 0 ? std::string() : std::string("not a byte count (such as 500k or 2M)");
              },
              "BYTES"));
  CLI::Option* preview = table_art->add_option(
      "--preview", o.preview,
      "Also write the picture the page draws, a pixel a source pixel, to this PNG or BMP file (default: none)");
  for (const char* other : {"--cell", "--reduce", "--dither"}) max_bytes->excludes(other);
  for (CLI::Option* option : {max_bytes, preview}) table_art->get_option("--direct")->excludes(option);
}

}  // namespace tessera::cli
