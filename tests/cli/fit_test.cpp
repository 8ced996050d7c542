// Pages that fit a size: byte counts, block averaging and what the cells
// draw, the error and its PSNR, the least size of a page, the search, and
// the tool's --max-bytes and --preview from the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "cli/budget.hpp"
#include "cli/fit.hpp"
#include "cli/picture_io.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using test::file_text;
using test::run_tool;
using test::TempDir;
using test::ToolRun;

namespace fs = std::filesystem;
using cli::FitCandidate;
using cli::Reduction;

std::uint32_t at(const io::Picture& p, int x, int y) {
  return pixel_rgb(p.pixels.data() + static_cast<std::ptrdiff_t>(p.height - 1 - y) * row_stride(p.width) + 3 * x);
}

io::Picture picture_of(int w, int h, const std::vector<std::uint32_t>& top_down) {
  io::Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(w)) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      put_pixel_rgb(p.pixels.data() + static_cast<std::ptrdiff_t>(h - 1 - y) * row_stride(w) + 3 * x,
                    top_down[static_cast<std::size_t>(y) * w + x]);
  return p;
}

// Colours from a palette of `colours` (0: any), each pixel repeating its left
// neighbour one time in `repeat`, so that runs and merges occur.
io::Picture random_picture(int w, int h, test::Prng& rng, int colours, int repeat = 2) {
  std::vector<std::uint32_t> c(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < c.size(); ++i) {
    const std::uint32_t any = rng.below(1u << 24);
    const std::uint32_t fresh = colours == 0 ? any : (any % colours) * 0x2F1B37;
    c[i] = i % w != 0 && rng.below(repeat) == 0 ? c[i - 1] : fresh & 0xFFFFFF;
  }
  return picture_of(w, h, c);
}

// A smooth picture with noise: a photograph's kind of page.
io::Picture photo_like(int w, int h, std::uint32_t seed) {
  test::Prng rng(seed);
  std::vector<std::uint32_t> c(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto channel = [&](int base) {
        return static_cast<std::uint32_t>(std::clamp(base + static_cast<int>(rng.below(24)), 0, 255));
      };
      c[static_cast<std::size_t>(y) * w + x] =
          channel(x * 200 / w) << 16 | channel(y * 200 / h) << 8 | channel(100 + (x + y) * 100 / (w + h));
    }
  return picture_of(w, h, c);
}

TEST(Fit, ByteCounts) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"1", 1},
      {"500k", 500000},
      {"3K", 3000},
      {"2M", 2000000},
      {"0", 0},  // a count; --max-bytes refuses it
      {"", std::nullopt},
      {"k", std::nullopt},
      {"1.5M", std::nullopt},
      {"-1", std::nullopt},
      {"1G", 1'000'000'000},
      {"2m", std::nullopt},
      {" 1", std::nullopt},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709552k", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::parse_byte_count(c.text), c.bytes) << c.text;
}

TEST(Fit, BlocksAverageRoundedAndCoverWhatIsLeft) {
  // 3 x 3 in blocks of 2: a 2 x 2 block, a 1 x 2 block, a 2 x 1 block and a
  // single pixel; means of 0.5 and 1.5 round up.
  const io::Picture p = picture_of(3, 3,
                                   {0x000000, 0x010203, 0x0A0A0A,  //
                                    0x000000, 0x010203, 0x141414,  //
                                    0x000001, 0x000000, 0xFFFFFF});
  const io::Picture a = cli::block_average(p, 2);
  ASSERT_EQ(a.width, 2);
  ASSERT_EQ(a.height, 2);
  EXPECT_EQ(at(a, 0, 0), 0x010102u);  // (0+1+0+1)/4, (0+2+0+2)/4, (0+3+0+3)/4 = 0.5, 1, 1.5
  EXPECT_EQ(at(a, 1, 0), 0x0F0F0Fu);
  EXPECT_EQ(at(a, 0, 1), 0x000001u);  // 0.5 up in blue only
  EXPECT_EQ(at(a, 1, 1), 0xFFFFFFu);

  // One-pixel blocks keep the picture; a block past both sides is its mean;
  // drawn back over its blocks, a picture averaged in blocks of n is its own
  // average again.
  test::Prng rng(5);
  for (int w = 1; w <= 9; w += 4)
    for (int h = 1; h <= 5; h += 2)
      for (const int n : {1, 2, 3, 64}) {
        const io::Picture q = random_picture(w, h, rng, 0);
        const io::Picture cells = cli::block_average(q, n);
        EXPECT_EQ(cells.width, (w + n - 1) / n);
        EXPECT_EQ(cells.height, (h + n - 1) / n);
        if (n == 1) {
          EXPECT_EQ(cells.pixels, q.pixels);
        }
        const io::Picture drawn = cli::blocks_drawn(cells, n, w, h);
        EXPECT_EQ(cli::block_average(drawn, n).pixels, cells.pixels) << w << " x " << h << ", n " << n;
      }
}

TEST(Fit, DrawnErrorIsTheErrorOfTheDrawnPicture) {
  test::Prng rng(11);
  for (const int n : {1, 2, 3, 5})
    for (const auto& [w, h] : {std::pair{7, 4}, std::pair{10, 10}, std::pair{1, 6}}) {
      const io::Picture source = random_picture(w, h, rng, 0);
      const io::Picture cells = cli::reduced_picture(cli::block_average(source, n), {216, 2}).value();
      const io::Picture drawn = cli::blocks_drawn(cells, n, w, h);
      std::uint64_t straight = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((at(source, x, y) >> shift) & 255) -
                          static_cast<int>((at(drawn, x, y) >> shift) & 255);
            straight += static_cast<std::uint64_t>(d * d);
          }
      EXPECT_EQ(cli::drawn_error(source, cells, n), straight) << w << " x " << h << ", n " << n;
    }
  EXPECT_EQ(cli::psnr(0, 10), std::numeric_limits<double>::infinity());
  EXPECT_NEAR(cli::psnr(3 * 255 * 255 * 10, 10), 0.0, 1e-12);
  EXPECT_NEAR(cli::psnr(30, 10), 20 * std::log10(255.0), 1e-12);
}

TEST(Fit, NearColoursMergeIntoRegionsOfTheirMean) {
  const struct {
    const char* label;
    int w, h, distance;
    std::vector<std::uint32_t> cells, merged;
  } cases[] = {
      // 10, 12 within 5 of 10 (distance 3.5); 14 is 5.2 from their mean 11.
      {"a run and its mean", 3, 1, 5, {0x0A0A0A, 0x0C0C0C, 0x0E0E0E}, {0x0B0B0B, 0x0B0B0B, 0x0E0E0E}},
      {"distance 0 keeps", 3, 1, 0, {0x0A0A0A, 0x0C0C0C, 0x0E0E0E}, {0x0A0A0A, 0x0C0C0C, 0x0E0E0E}},
      // Too far from the left: joins the upper region, then the mean of the
      // column is drawn; the right column stays apart.
      {"upper when not left",
       2,
       2,
       4,
       {0x000000, 0xFF0000, 0x020202, 0xFF0000},
       {0x010101, 0xFF0000, 0x010101, 0xFF0000}},
      // A mean's halves round up, per channel in its own place.
      {"channels apart", 2, 1, 3, {0x102030, 0x112131}, {0x112131, 0x112131}},
  };
  for (const auto& c : cases) {
    const io::Picture merged = cli::merge_near(picture_of(c.w, c.h, c.cells), c.distance);
    EXPECT_EQ(merged.pixels, picture_of(c.w, c.h, c.merged).pixels) << c.label;
  }

  // Whatever the picture: a page has no more corners to write, the one pass
  // measures what the merged cells would, and the block sums give the drawn
  // error.
  test::Prng rng(23);
  for (int k = 0; k < 24; ++k) {
    const int w = 1 + static_cast<int>(rng.below(30)), h = 1 + static_cast<int>(rng.below(20));
    const int n = 1 + static_cast<int>(rng.below(4)), distance = static_cast<int>(rng.below(5)) * 12;
    const io::Picture source = k % 2 == 0 ? random_picture(w, h, rng, 0) : photo_like(w, h, k);
    const io::Picture cells = cli::block_average(source, n);
    const io::Picture merged = cli::merge_near(cells, distance);
    EXPECT_LE(cli::cell_corners(merged), cli::cell_corners(cells));
    const cli::BlockSums sums = cli::block_sums(source, n);
    EXPECT_EQ(cli::cells_error(sums, merged), cli::drawn_error(source, merged, n));
    const int distances[] = {distance, 0};
    const std::vector<cli::CellsMeasure> both = cli::measure_cells(sums, cells, distances);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].error, cli::drawn_error(source, cells, n));
    EXPECT_EQ(both[1].corners, cli::cell_corners(cells));
    EXPECT_TRUE(both[1].unchanged);
    const cli::CellsMeasure m = both[0];
    EXPECT_EQ(m.error, cli::drawn_error(source, merged, n)) << w << " x " << h << ", n " << n << ", " << distance;
    EXPECT_EQ(m.corners, cli::cell_corners(merged)) << w << " x " << h << ", n " << n << ", " << distance;
    EXPECT_EQ(m.unchanged, merged.pixels == cells.pixels) << w << " x " << h << ", n " << n << ", " << distance;
  }
}

// The kernel-made reduction the search measures has the colours of the map
// Get_Color writes for the page, for every reduction tried.
TEST(Fit, ReductionsAreGetColors) {
  test::Prng rng(3);
  const io::Picture p = random_picture(13, 7, rng, 0);
  for (const Reduction r : cli::fit_reductions()) {
    Runtime rt;
    std::string error;
    ASSERT_TRUE(cli::reduce_colours(rt, p, r, error)) << error;
    const io::Picture shown = cli::reduced_picture(p, r).value();
    const std::span<const std::int32_t> map = rt.ints(cli::var::kColours);
    for (int x = 0; x < p.width; ++x)
      for (int y = 0; y < p.height; ++y)
        ASSERT_EQ(at(shown, x, y), static_cast<std::uint32_t>(map[static_cast<std::size_t>(x) * p.height + y]))
            << "mode " << r.mode << ", dither " << r.dither << " at (" << x << ", " << y << ")";
  }
}

TEST(Fit, CornersBoundEveryPage) {
  // Fixtures: one colour is one cell; a checkerboard is every pixel; an L
  // around a pixel has two corners (its table three cells).
  EXPECT_EQ(cli::cell_corners(picture_of(3, 2, std::vector<std::uint32_t>(6, 0x123456))), 1);
  EXPECT_EQ(cli::cell_corners(picture_of(3, 2, {0, 1, 0, 1, 0, 1})), 6);
  EXPECT_EQ(cli::cell_corners(picture_of(2, 2, {5, 5, 5, 7})), 2);
  // The colour of most corners goes free of attributes: one cell of 4 bytes
  // and a lone one of 16; three of each on the checkerboard, the other
  // colour's in attributes (3 x 16, less than a class's 3 x 12 + 18); with
  // 2 x 7 cells of a colour a class is less.
  EXPECT_EQ(cli::least_page_bytes(picture_of(2, 2, {5, 5, 5, 7})), 20u);
  EXPECT_EQ(cli::least_page_bytes(picture_of(3, 2, {0, 1, 0, 1, 0, 1})), 60u);
  EXPECT_EQ(cli::least_page_bytes(picture_of(5, 1, {0, 1, 0, 1, 0})), 44u);
  EXPECT_EQ(cli::least_page_bytes(picture_of(14, 2, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  //
                                                     1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0})),
            14 * 4 + 14 * 12 + 18u);

  // No page the tool counts is smaller than either least size, whatever the
  // plan, classes and markup.
  test::Prng rng(17);
  for (int k = 0; k < 12; ++k) {
    // A few colours, or any (most of them alone), as merged cells have.
    const io::Picture p =
        random_picture(3 + static_cast<int>(rng.below(20)), 2 + static_cast<int>(rng.below(12)), rng,
                       k % 3 == 0 ? 0 : 2 + static_cast<int>(rng.below(5)), 1 + static_cast<int>(rng.below(4)));
    for (const int plan : {cli::kAutoPlan, 8, cli::kUnmergedPlan})
      for (const int classes : {cli::kAutoForm, 0, 1}) {
        cli::TableArtOptions o;
        std::uint64_t bytes = 0;
        o.picture = &p;
        o.counted = &bytes;
        o.plan = plan;
        o.classes = classes;
        o.omit_end_tags = true;
        o.quote = "";
        ASSERT_EQ(cli::run_table_art(o), 0);
        EXPECT_LE(static_cast<std::uint64_t>(cli::cell_corners(p)) * cli::kLeastCellBytes, bytes)
            << p.width << " x " << p.height << ", plan " << plan << ", classes " << classes;
        EXPECT_LE(cli::least_page_bytes(p), bytes)
            << p.width << " x " << p.height << ", plan " << plan << ", classes " << classes;
      }
  }
}

// With a budget, a candidate is left unmeasured only when its page is known
// over the budget from one of its colours with larger cells (or, as without a
// budget, is the page of distance 0); the others measure as without a
// budget, on any thread count.
TEST(Fit, CandidatesLeftUnmeasuredAreOverOrRepeats) {
  const io::Picture p = photo_like(37, 23, 4);
  const std::vector<FitCandidate> all = cli::fit_candidates(p, 1);
  for (const std::uint64_t budget : {400u, 1500u, 4000u}) {
    const std::vector<FitCandidate> some = cli::fit_candidates(p, 3, budget);
    ASSERT_EQ(some.size(), all.size());
    std::size_t unmeasured = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
      const FitCandidate& c = some[k];
      ASSERT_EQ(c.cell, all[k].cell);
      if (c.least_bytes != cli::kUnmeasured) {
        EXPECT_EQ(c.error, all[k].error) << k;
        EXPECT_EQ(c.least_bytes, all[k].least_bytes) << k;
        continue;
      }
      ++unmeasured;
      if (all[k].least_bytes == cli::kUnmeasured) continue;  // a repeat of distance 0 with or without a budget
      const bool over = std::ranges::any_of(all, [&](const FitCandidate& o) {
        return o.reduction.mode == c.reduction.mode && o.reduction.dither == c.reduction.dither && o.cell >= c.cell &&
               o.merge >= c.merge && o.least_bytes > budget;
      });
      const bool repeat = std::ranges::any_of(all, [&](const FitCandidate& o) {
        return o.reduction.mode == c.reduction.mode && o.reduction.dither == c.reduction.dither && o.cell == c.cell &&
               o.merge == 0 && c.merge != 0 && o.error == all[k].error && o.least_bytes == all[k].least_bytes;
      });
      EXPECT_TRUE(over || repeat) << "budget " << budget << ", candidate " << k;
    }
    EXPECT_GT(unmeasured, 0u) << budget;
  }
}

TEST(Fit, SearchTakesTheLeastErrorThatFits) {
  // Candidates by cell, reduction, error and least size; the counts are a
  // table by index.
  const std::vector<FitCandidate> candidates = {
      {1, {0, 0}, 0, 10, 900},    // 0: least size over every budget below
      {1, {216, 0}, 0, 20, 100},  // 1
      {2, {216, 0}, 0, 30, 50},   // 2
      {4, {216, 0}, 0, 40, 10},   // 3
      {2, {0, 0}, 0, 30, 60},     // 4: error equal to 2, later
      {8, {216, 0}, 0, 50, 5},    // 5
      {8, {3, 1}, 0, 60, 5},      // 6
  };
  const std::uint64_t sizes[] = {1000, 700, 400, 300, 350, 100, 90};
  const struct {
    std::uint64_t budget;
    std::optional<std::size_t> chosen;
    std::vector<std::size_t> counted;
    std::optional<std::size_t> smallest;
  } cases[] = {
      {2000, 0, {0}, std::nullopt},
      {800, 1, {1}, std::nullopt},
      {400, 2, {1, 2}, std::nullopt},
      {380, 4, {1, 2, 4}, std::nullopt},
      // Over the budget one after the other, each at a larger cell than the last.
      {320, 3, {1, 2, 4, 3}, std::nullopt},
      // Over at cell 4: cell 8 of the same colours is still counted.
      {100, 5, {1, 2, 4, 3, 5}, std::nullopt},
      // Least sizes over the budget are not counted.
      {95, 6, {2, 4, 3, 5, 6}, std::nullopt},
      {50, std::nullopt, {2, 3, 5, 6}, 6},
      // Every least size over the budget: the least one is counted.
      {4, std::nullopt, {5}, 5},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> counted;
    const cli::FitSearch s = cli::search_fit(candidates, c.budget, [&](const FitCandidate& f) {
      const std::size_t k = static_cast<std::size_t>(&f - candidates.data());
      counted.push_back(k);
      return std::optional<std::uint64_t>(sizes[k]);
    });
    EXPECT_EQ(s.chosen, c.chosen) << "budget " << c.budget;
    EXPECT_EQ(counted, c.counted) << "budget " << c.budget;
    EXPECT_EQ(s.counted, counted.size());
    if (s.chosen) {
      EXPECT_EQ(s.bytes, sizes[*s.chosen]);
    } else {
      EXPECT_EQ(s.smallest, c.smallest) << "budget " << c.budget;
    }
    if (s.smallest) {
      EXPECT_EQ(s.smallest_bytes, sizes[*s.smallest]);
    }
  }
  // A smaller cell of colours already over the budget is not counted.
  const std::vector<FitCandidate> over = {{4, {216, 0}, 0, 1, 0}, {2, {216, 0}, 0, 2, 0}, {2, {1, 0}, 0, 3, 0}};
  std::vector<int> cells;
  const cli::FitSearch s = cli::search_fit(over, 10, [&](const FitCandidate& f) {
    cells.push_back(f.cell);
    return std::optional<std::uint64_t>(f.reduction.mode == 1 ? 10 : 11);
  });
  EXPECT_EQ(s.chosen, 2u);
  EXPECT_EQ(cells, (std::vector<int>{4, 2}));
  // Over the budget at a cell size and merge distance: the same reduction
  // and distance with no larger a cell is not counted, but another distance
  // is; nor a candidate whose closer least size is over (which then counts
  // as over).
  const std::vector<FitCandidate> merged = {
      {2, {216, 0}, 16, 1, 0},  // 0: counted, over
      {1, {216, 0}, 16, 2, 0},  // 1: skipped
      {1, {216, 0}, 8, 3, 0},   // 2: counted, over
      {2, {216, 0}, 24, 4, 0},  // 3: closer least size over
      {1, {216, 0}, 24, 5, 0},  // 4: skipped, as 3 was over
      {1, {0, 0}, 24, 6, 0},    // 5: fits
  };
  std::vector<std::size_t> looked, counted_merged;
  const cli::FitSearch m = cli::search_fit(
      merged, 10,
      [&](const FitCandidate& f) {
        counted_merged.push_back(static_cast<std::size_t>(&f - merged.data()));
        return std::optional<std::uint64_t>(f.reduction.mode == 0 ? 10 : 11);
      },
      [&](const FitCandidate& f) -> std::uint64_t {
        looked.push_back(static_cast<std::size_t>(&f - merged.data()));
        return f.merge == 24 && f.cell == 2 ? 11 : 0;
      });
  EXPECT_EQ(m.chosen, 5u);
  EXPECT_EQ(counted_merged, (std::vector<std::size_t>{0, 2, 5}));
  EXPECT_EQ(looked, (std::vector<std::size_t>{0, 2, 3, 5}));
  // A failed count ends the search.
  const cli::FitSearch failed =
      cli::search_fit(candidates, 800, [](const FitCandidate&) { return std::optional<std::uint64_t>(); });
  EXPECT_TRUE(failed.failed);
  EXPECT_FALSE(failed.chosen);
}

TEST(FitCli, FittedPageIsThePageOfTheChosenOptions) {
  TempDir dir;
  std::string error;
  const io::Picture photo = photo_like(90, 70, 1);
  ASSERT_TRUE(io::write_picture(dir.path / "photo.png", photo, error)) << error;
  for (const char* budget : {"6k", "15000", "40k"}) {
    const fs::path page = dir.path / "page.html", preview = dir.path / "preview.png";
    const ToolRun r = run_tool("table-art " + (dir.path / "photo.png").string() + " --max-bytes " + budget + " -o " +
                                   page.string() + " --preview " + preview.string(),
                               dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // "fitted to N bytes: cell size n, OPTIONS: B bytes, PSNR P dB"
    unsigned long long limit = 0, bytes = 0;
    int cell = 0;
    char options[64] = {};
    double reported = 0;
    const std::size_t at_fit = r.err.find("fitted to");
    ASSERT_NE(at_fit, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at_fit, "fitted to %llu bytes: cell size %d, %63[^:]: %llu bytes, PSNR %lf",
                          &limit, &cell, options, &bytes, &reported),
              5)
        << r.err;
    EXPECT_EQ(limit, cli::parse_byte_count(budget).value());
    const std::string fitted = file_text(page);
    EXPECT_EQ(fitted.size(), bytes);
    EXPECT_LE(fitted.size(), limit);

    // The same page from the averaged picture with the options named (in a
    // file of the same name: the page's title); with near colours merged,
    // from the merged cells in exact colours.
    fs::create_directories(dir.path / "averaged");
    std::string reduce = options;
    io::Picture cells = cli::block_average(photo, cell);
    if (const std::size_t merged = reduce.find(" and near colours merged within "); merged != std::string::npos) {
      FitCandidate c{cell, {}, std::atoi(reduce.c_str() + merged + 32)};
      ASSERT_GT(c.merge, 0) << r.err;
      reduce.resize(merged);
      if (reduce != "exact colours") {
        ASSERT_EQ(std::sscanf(reduce.c_str(), "--reduce %d", &c.reduction.mode), 1) << r.err;
      }
      cells = cli::candidate_cells(photo, c).value();
      reduce = "exact colours";
    }
    ASSERT_TRUE(io::write_picture(dir.path / "averaged" / "photo.png", cells, error));
    if (reduce == "exact colours") reduce.clear();
    const fs::path again = dir.path / "again.html";
    const ToolRun r2 = run_tool("table-art " + (dir.path / "averaged" / "photo.png").string() + " --cell " +
                                    std::to_string(cell) + " " + reduce + " -o " + again.string(),
                                dir.path);
    ASSERT_EQ(r2.exit_code, 0) << r2.err;
    EXPECT_EQ(file_text(again), fitted) << budget << ": " << r.err;

    // The preview is the source's size and has the PSNR reported.
    const std::optional<io::Picture> shown = io::read_picture(preview, error);
    ASSERT_TRUE(shown) << error;
    ASSERT_EQ(shown->width, photo.width);
    ASSERT_EQ(shown->height, photo.height);
    std::uint64_t squared = 0;
    for (int y = 0; y < photo.height; ++y)
      for (int x = 0; x < photo.width; ++x)
        for (int shift = 0; shift < 24; shift += 8) {
          const int d =
              static_cast<int>((at(photo, x, y) >> shift) & 255) - static_cast<int>((at(*shown, x, y) >> shift) & 255);
          squared += static_cast<std::uint64_t>(d * d);
        }
    EXPECT_NEAR(cli::psnr(squared, std::int64_t{photo.width} * photo.height), reported, 0.005) << budget;
  }
}

TEST(FitCli, RefusalsWarningsAndPagesThatCannotFit) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "noise.png", photo_like(700, 700, 2), error)) << error;
  const std::string in = (dir.path / "noise.png").string(), out = " -o " + (dir.path / "out.html").string();
  const struct {
    std::string args;
    int exit_code;
    const char* says;  // in the messages; nullptr: no warning
  } cases[] = {
      {"--max-bytes 1M --cell 2", 2, "excludes"},
      {"--max-bytes 1M --reduce 216", 2, "excludes"},
      {"--max-bytes 0", 2, "not a byte count"},
      {"--max-bytes 1.5M", 2, "not a byte count"},
      {"--max-bytes 1M --direct", 2, "excludes"},
      {"--preview p.png --direct", 2, "excludes"},
      {"--max-bytes 100", 1, "no page of this picture fits in 100 bytes; the smallest page counted is "},
      // Over 5 MB without --max-bytes: warned, with the way out.
      {"", 0, "more than 5 MB, which a browser is slow to open: --max-bytes 1M fits it to a size, --reduce"},
      {"--max-bytes 2M", 0, nullptr},
  };
  for (const auto& c : cases) {
    const ToolRun r = run_tool("table-art " + in + " " + c.args + out, dir.path);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << ": " << r.err;
    if (c.says != nullptr)
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    else
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
}  // namespace tessera
