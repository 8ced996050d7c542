// The default table-art pages (the form chosen as the smallest page) as
// Chromium draws them: for a logo, pixel art, noise, many colours and a wide
// short picture, every pixel of the screenshot is the picture's, and the
// page background beside and below it. Without Chromium the test is skipped,
// or fails when the environment variable CI is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "cli/picture_io.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using test::file_text;
using test::picture_from;

namespace fs = std::filesystem;
using browser::rgb_at;

// Each fixture picture is written as a PNG, turned into an HTML page by the command line tool,
// drawn by Chromium and compared pixel by pixel with the source. The work goes in batches: all
// tool runs finish before the browser starts. The vectors of pages, runs, outcomes, frames and
// screenshots are matched by index alone, so they must keep one order and length.
constexpr int kMargin = 5;  // blank room right of and below the art in each frame

struct Fixture {
  const char* name;
  io::Picture picture;
};

// The order matters: the test picks pictures 0, 1 and 4 by position for its pages with forced
// options. The fixed seed, and the order of the draws from it, decide the pixel art and the noise.
std::vector<Fixture> fixtures() {
  test::Prng rng(2718);
  std::vector<std::uint32_t> art(40 * 30), noise(32 * 24),
      palette = {0x000000, 0xFFFFFF, 0xE53935, 0x43A047, 0x1E88E5, 0xFDD835, 0x8E24AA};
  // Copying the left neighbour about one time in three makes runs of equal colour along a row. The
  // column test comes first so that a row's first pixel never copies the end of the row above, nor
  // index 0 reads before the array.
  for (std::size_t i = 0; i < art.size(); ++i)
    art[i] = i % 40 != 0 && rng.below(3) == 0 ? art[i - 1] : palette[rng.below(7)];
  for (std::uint32_t& c : noise) c = rng.below(1u << 24);
  return {
      {"logo", picture_from(64, 36,
                            [](int x, int y) -> std::uint32_t {
                              if (y < 4) return 0x1B2A49;
                              if (y >= 32) return 0x2E8B57;
                              if ((x - 16) * (x - 16) + (y - 18) * (y - 18) < 100) return 0xC62828;
                              // The left edge slants by one pixel every two rows, from x = 30 at y
                              // = 10 to x = 38 at y = 27.
                              if (y >= 10 && y < 28 && x >= 30 + (y - 10) / 2 && x < 60) return 0xF9A825;
                              return 0xF4F1EA;
                            })},
      {"pixel art", picture_from(40, 30, [&](int x, int y) { return art[static_cast<std::size_t>(y) * 40 + x]; })},
      {"noise", picture_from(32, 24, [&](int x, int y) { return noise[static_cast<std::size_t>(y) * 32 + x]; })},
      {"many colours", picture_from(48, 32,
                                    [](int x, int y) {
                                      // The largest values are 47 * 5 = 235 and 31 * 7 = 217, so
                                      // no channel spills into the next and all 1536 pixels differ
                                      // in colour.
                                      return static_cast<std::uint32_t>((x * 5) << 16 | (y * 7) << 8 | ((x + y) & 3));
                                    })},
      {"wide bands",
       picture_from(90, 3, [](int x, int y) -> std::uint32_t { return x < 20 + 25 * y ? 0x224466 : 0xEEDDCC; })},
  };
}

TEST(AutoBrowser, DefaultPagesDrawEveryPixel) {
  const fs::path chromium = browser::find_chromium();
  if (chromium.empty()) {
    const char* message = "no browser: install Debian's chromium or set TESSERA_CHROMIUM to its path";
    // Both macros return from the test, so nothing below runs without a browser.
    if (std::getenv("CI") != nullptr) FAIL() << message;
    GTEST_SKIP() << message;
  }
  const fs::path dir = browser::make_temp_dir("tessera-auto-browser-");
  ASSERT_FALSE(dir.empty());
  const std::vector<Fixture> pictures = fixtures();
  struct Page {
    // Points into pictures, which must outlive the pages and not be resized.
    const Fixture* fixture;
    int cell;
    std::vector<std::string> args;
    fs::path page;
  };
  std::vector<Page> pages;
  for (const Fixture& f : pictures)
    for (const int cell : {1, 3}) pages.push_back({&f, cell, {"--cell", std::to_string(cell)}, {}});
  // The forms that the choice keeps to when an option forces the rest.
  pages.push_back({&pictures[0], 2, {"--cell", "2", "--filler", "1"}, {}});
  pages.push_back({&pictures[1], 2, {"--cell", "2", "--filler", "3", "--classes", "2"}, {}});
  pages.push_back({&pictures[4], 2, {"--cell", "2", "--plan", "1"}, {}});

  std::vector<browser::Process> runs;
  std::vector<browser::Frame> frames;
  std::string error;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    Page& p = pages[i];
    // The index keeps pages of the same fixture from overwriting each other's files.
    const fs::path in = dir / ("in-" + std::to_string(i) + ".png");
    ASSERT_TRUE(io::write_picture(in, p.fixture->picture, error)) << error;
    p.page = dir / ("page-" + std::to_string(i) + ".html");
    std::vector<std::string> argv = {TESSERA_CLI, "table-art", in.string(), "-o", p.page.string()};
    argv.insert(argv.end(), p.args.begin(), p.args.end());
    runs.push_back({argv, fs::path(p.page.string() + ".log")});
    frames.push_back(
        {p.page, p.fixture->picture.width * p.cell + kMargin, p.fixture->picture.height * p.cell + kMargin});
  }
  const std::vector<browser::Outcome> made =
      browser::run_all(runs, browser::default_parallel(), std::chrono::seconds(60));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // A failed run ends the test here, before its page would be drawn.
    ASSERT_TRUE(browser::succeeded(made[i])) << pages[i].fixture->name << browser::log_tail(runs[i].log);
    EXPECT_NE(file_text(runs[i].log).find("; it renders exactly"), std::string::npos) << file_text(runs[i].log);
  }
  const std::vector<browser::Rendered> shots = browser::render_framed(chromium, frames, dir);
  bool failed = false;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    SCOPED_TRACE(std::string(p.fixture->name) + ", " + file_text(runs[i].log));
    ASSERT_EQ(shots[i].error, "");
    const io::Picture& want = p.fixture->picture;
    const io::Picture& shot = shots[i].picture;
    long bad = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const bool inside = x < want.width * p.cell && y < want.height * p.cell;
        // Integer division maps a screen pixel to its cell: with cell 3, x = 7 gives column 2.
        // Outside the art the picture is not read and white is expected.
        const std::uint32_t expected = inside ? rgb_at(want, x / p.cell, y / p.cell) : 0xFFFFFFu;
        const std::uint32_t got = rgb_at(shot, x, y);
        if (got == expected) continue;
        // Every mismatch is counted but only the first is described, which keeps the failure
        // message short.
        if (bad++ == 0) {
          char t[96];
          std::snprintf(t, sizeof t, "screen (%d, %d): want #%06x, got #%06x", x, y, expected, got);
          first = t;
        }
      }
    EXPECT_EQ(bad, 0) << "first: " << first;
    failed = failed || bad != 0;
  }
  std::error_code ec;
  // After a pixel mismatch, or an assertion that ended the test earlier, the directory stays with
  // its pages and logs for inspection. The error code overload keeps a failed removal from
  // throwing.
  if (!failed) fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tessera
