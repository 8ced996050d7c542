// Table art as a real browser draws it: the tool's pages, rendered by
// headless Chromium, must show the picture pixel for pixel, every pixel as a
// cell x cell block, with nothing drawn beside or below the table. Chromium is
// found as browser.hpp describes; without it the tests are skipped, or fail
// when the environment variable CI is set. With TESSERA_KEEP_BROWSER_FILES
// set, a failing run keeps its pages and screenshots and prints where.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.hpp"
#include "cli/picture_io.hpp"
#include "cli/sample.hpp"
#include "host/pixels.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using browser::rgb_at;

// What a page shows where it draws nothing.
constexpr std::uint32_t kPageBackground = 0xFFFFFF;

// Removes the directory afterwards, unless asked to keep it.
struct TempDir {
  fs::path path = browser::make_temp_dir("tessera-browser-");
  bool keep = false;
  ~TempDir() {
    std::error_code ec;
    if (!path.empty() && !keep) fs::remove_all(path, ec);
  }
};

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium = browser::find_chromium();
    if (!chromium.empty()) return;
    const char* message = "no browser: install Debian's chromium or set TESSERA_CHROMIUM to its path";
    if (std::getenv("CI") != nullptr) FAIL() << message;
    GTEST_SKIP() << message;
  }
  fs::path chromium;
};

std::string hex(std::uint32_t rgb) {
  char t[8];
  std::snprintf(t, sizeof t, "#%06x", static_cast<unsigned>(rgb));
  return t;
}

// A picture from a colour function of (x, y), y counted from the top.
io::Picture make_picture(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
  io::Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(width)) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      put_pixel_rgb(p.pixels.data() + (height - 1 - y) * row_stride(width) + 3 * x, colour(x, y));
  return p;
}

// Flat colours and long runs, different at top and bottom: a header band the
// full width, two blocks, a staircase of runs that lengthen row by row, a
// footer band.
io::Picture logo_picture() {
  return make_picture(72, 40, [](int x, int y) -> std::uint32_t {
    if (y < 5) return 0x1B2A49;
    if (y >= 36) return 0x2E8B57;
    if (y >= 9 && y < 30 && x >= 6 && x < 26) return 0xC62828;
    if (y >= 12 && y < 33 && x >= 30 + (y - 12) && x < 66) return 0xF9A825;
    if (y >= 20 && y < 24 && x >= 26 && x < 30) return 0x000000;
    return 0xF4F1EA;
  });
}

// Pixel art: colours from a small palette, each pixel repeating its left
// neighbour one time in three, so runs are mostly one to three pixels long.
io::Picture pixel_art_picture() {
  static constexpr std::uint32_t kPalette[] = {0x000000, 0xFFFFFF, 0xE53935, 0x43A047, 0x1E88E5, 0xFDD835};
  test::Prng rng(20240611);
  std::vector<std::uint32_t> colours(48 * 36);
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = i % 48 != 0 && rng.below(3) == 0 ? colours[i - 1] : kPalette[rng.below(6)];
  return make_picture(48, 36, [&](int x, int y) { return colours[static_cast<std::size_t>(y) * 48 + x]; });
}

struct TestPicture {
  std::string name;
  fs::path file;  // empty: the tool's sample picture
  io::Picture pixels;
};

struct Case {
  const TestPicture* picture;
  int cell;
  int filler;
  bool border;
  fs::path page;
  std::string label() const {
    return picture->name + ", cell " + std::to_string(cell) + ", filler " + std::to_string(filler) +
           (border ? " with border" : "");
  }
};

// Empty when the screenshot shows the picture, each pixel as a cell x cell
// block from the top-left corner, and the page background everywhere else;
// otherwise the first mismatches and their count.
std::string compare(const io::Picture& want, int cell, const io::Picture& shot) {
  const int art_w = want.width * cell, art_h = want.height * cell;
  long bad = 0;
  bool upside_down = true;
  std::string report;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x < art_w && y < art_h;
      const std::uint32_t expected = inside ? rgb_at(want, x / cell, y / cell) : kPageBackground;
      const std::uint32_t got = rgb_at(shot, x, y);
      if (inside && got != rgb_at(want, x / cell, want.height - 1 - y / cell)) upside_down = false;
      if (got == expected) continue;
      if (++bad > 5) continue;
      report += "\n  ";
      report += inside ? "pixel (" + std::to_string(x / cell) + ", " + std::to_string(y / cell) + ")"
                       : std::string("background");
      report += " at screen (" + std::to_string(x) + ", " + std::to_string(y) + "): want " + hex(expected) + ", got " +
                hex(got);
    }
  }
  if (bad == 0) return {};
  report = std::to_string(bad) + " screen pixels differ" + report;
  if (upside_down) report += "\n  the table shows the picture upside down: its first row is the bottom picture row";
  return report;
}

TEST_F(Browser, ViewportIsTheWholeScreenshot) {
  // A page filling the viewport in red, with a green top-left and a blue
  // bottom-right pixel: the screenshot must be exactly that. 180 x 100 is a
  // size at which a plain headless window shows the page in 13 rows only.
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const fs::path page = dir.path / "viewport.html";
  std::ofstream(page, std::ios::binary)
      << "<!DOCTYPE html>\n<html><head><style>html,body{margin:0}div{position:fixed;width:1px;height:1px}</style>"
         "</head><body>\n<div style=\"left:0;top:0;width:100vw;height:100vh;background:#ff0000\"></div>\n"
         "<div style=\"left:0;top:0;background:#00ff00\"></div>\n"
         "<div style=\"right:0;bottom:0;background:#0000ff\"></div>\n</body></html>\n";
  std::vector<browser::Shot> shots;
  for (const auto& [w, h] : {std::pair{180, 100}, {61, 47}, {640, 130}, {333, 517}})
    shots.push_back({page, dir.path / ("viewport-" + std::to_string(w) + "x" + std::to_string(h) + ".png"), w, h});
  const std::vector<browser::Rendered> out = browser::render(chromium, shots);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const browser::Shot& s = shots[i];
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    ASSERT_EQ(out[i].error, "");
    long bad = 0;
    std::string first;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const std::uint32_t want = x == 0 && y == 0                        ? 0x00FF00
                                   : x == s.width - 1 && y == s.height - 1 ? 0x0000FF
                                                                           : 0xFF0000;
        const std::uint32_t got = rgb_at(out[i].picture, x, y);
        if (got != want && bad++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") want " + hex(want) + " got " + hex(got);
      }
    EXPECT_EQ(bad, 0) << "first: " << first;
  }
}

TEST_F(Browser, TableArtDrawsEveryPixel) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string error;
  std::optional<io::Picture> sample =
      io::decode_picture(cli::sample_png().data(), cli::sample_png().size(), "sample picture", error);
  ASSERT_TRUE(sample) << error;
  const std::vector<TestPicture> pictures = {
      {"sample", {}, std::move(*sample)},
      {"logo", dir.path / "logo.png", logo_picture()},
      {"pixel art", dir.path / "pixel-art.png", pixel_art_picture()},
  };
  for (const TestPicture& p : pictures) {
    if (!p.file.empty()) {
      ASSERT_TRUE(io::write_picture(p.file, p.pixels, error)) << error;
    }
  }

  struct Filler {
    int filler;
    bool border;
  };
  static constexpr Filler kFillers[] = {{0, false}, {1, false}, {2, false}, {3, false}, {3, true}};
  std::vector<Case> cases;
  for (const TestPicture& p : pictures)
    for (const int cell : {1, 2, 3})
      for (const Filler f : kFillers)
        cases.push_back({&p, cell, f.filler, f.border, dir.path / ("page-" + std::to_string(cases.size()) + ".html")});

  // Every page from the tool itself.
  std::vector<browser::Process> tool_runs;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {TESSERA_CLI, "table-art"};
    if (!c.picture->file.empty()) argv.push_back(c.picture->file.string());
    for (const std::string& a : {std::string("-o"), c.page.string(), std::string("--cell"), std::to_string(c.cell),
                                 std::string("--filler"), std::to_string(c.filler)})
      argv.push_back(a);
    if (c.border) argv.push_back("--border");
    tool_runs.push_back({argv, fs::path(c.page.string() + ".log")});
  }
  const std::vector<browser::Outcome> made =
      browser::run_all(tool_runs, browser::default_parallel(), std::chrono::seconds(60));
  for (std::size_t i = 0; i < cases.size(); ++i)
    ASSERT_TRUE(browser::succeeded(made[i])) << cases[i].label() << ": tessera table-art " << browser::describe(made[i])
                                             << browser::log_tail(tool_runs[i].log);

  // Each viewport leaves a margin right of and below the table, which must
  // stay blank.
  constexpr int kMargin = 7;
  std::vector<browser::Shot> shots;
  for (const Case& c : cases)
    shots.push_back({c.page, fs::path(c.page.string() + ".png"), c.picture->pixels.width * c.cell + kMargin,
                     c.picture->pixels.height * c.cell + kMargin});
  const std::vector<browser::Rendered> out = browser::render(chromium, shots);

  bool failed = false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string problem =
        out[i].error.empty() ? compare(c.picture->pixels, c.cell, out[i].picture) : out[i].error;
    if (problem.empty()) continue;
    ADD_FAILURE() << c.label() << " (" << c.page.filename().string() << "): " << problem;
    failed = true;
  }
  if (!failed) return;
  dir.keep = std::getenv("TESSERA_KEEP_BROWSER_FILES") != nullptr;
  std::printf(dir.keep ? "pages and screenshots kept in %s\n"
                       : "set TESSERA_KEEP_BROWSER_FILES to keep the pages and screenshots (in %s)\n",
              dir.path.c_str());
}

}  // namespace
}  // namespace tessera
