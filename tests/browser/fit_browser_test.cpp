// Previews and fitted pages as a real browser draws them: the picture that
// --preview writes must be what Chromium shows of the page, pixel for pixel
// (with cell sizes above 1 and reductions, fitted or not), and a page made
// with --max-bytes must be at most that size and reach the PSNR the tool
// reported. Chromium is found as browser.hpp describes; without it the test
// is skipped, or fails when the environment variable CI is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "cli/budget.hpp"
#include "cli/fit.hpp"
#include "cli/picture_io.hpp"
#include "cli/sample.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using test::picture_from;

namespace fs = std::filesystem;
using browser::rgb_at;

constexpr std::uint32_t kPageBackground = 0xFFFFFF;
// Room right of and below the art in each frame, which must stay blank: more
// than the largest cell can add past the picture.
constexpr int kMargin = 72;

// Flat shapes on a gradient, 77 x 45 so that no cell size above 1 divides
// both sides.
io::Picture banner_picture() {
  return picture_from(77, 45, [](int x, int y) -> std::uint32_t {
    if (y >= 8 && y < 30 && x >= 6 && x < 30) return 0xC62828;
    if ((x - 55) * (x - 55) + (y - 22) * (y - 22) < 150) return 0xF9A825;
    return static_cast<std::uint32_t>(x * 3) << 16 | static_cast<std::uint32_t>(y * 5) << 8 | 0x60;
  });
}

struct Case {
  std::string label;
  fs::path picture;
  std::vector<std::string> args;
  std::uint64_t budget = 0;  // 0: not fitted
  fs::path page{}, preview{};
};

class FitBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium = browser::find_chromium();
    if (!chromium.empty()) return;
    const char* message = "no browser: install Debian's chromium or set TESSERA_CHROMIUM to its path";
    if (std::getenv("CI") != nullptr) FAIL() << message;
    GTEST_SKIP() << message;
  }
  ~FitBrowser() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  fs::path chromium;
  fs::path dir = browser::make_temp_dir("tessera-fit-browser-");
};

TEST_F(FitBrowser, PreviewIsWhatTheBrowserDraws) {
  std::string error;
  std::optional<io::Picture> sample =
      io::decode_picture(cli::sample_png().data(), cli::sample_png().size(), "sample picture", error);
  ASSERT_TRUE(sample) << error;
  const fs::path photo = dir / "photo.png", banner = dir / "banner.png";
  ASSERT_TRUE(io::write_picture(photo, *sample, error)) << error;
  ASSERT_TRUE(io::write_picture(banner, banner_picture(), error)) << error;

  std::vector<Case> cases = {
      {"photo, exact", photo, {}},
      {"photo, reduced and diffused", photo, {"--reduce", "216", "--dither", "diffusion"}},
      {"banner, reduced, classes", banner, {"--reduce", "9", "--classes", "1", "--omit-end-tags"}},
  };
  for (const char* budget : {"4k", "9k", "20k"}) {
    cases.push_back({std::string("photo fitted to ") + budget, photo, {"--max-bytes", budget}});
    cases.push_back({std::string("banner fitted to ") + budget, banner, {"--max-bytes", budget}});
  }
  cases.push_back({"banner fitted, layout 3", banner, {"--max-bytes", "3k", "--layout", "3"}});
  std::vector<browser::Process> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case& c = cases[i];
    for (std::size_t k = 0; k + 1 < c.args.size(); ++k)
      if (c.args[k] == "--max-bytes") c.budget = cli::parse_byte_count(c.args[k + 1]).value();
    c.page = dir / ("page-" + std::to_string(i) + ".html");
    c.preview = dir / ("preview-" + std::to_string(i) + ".png");
    std::vector<std::string> argv = {TESSERA_CLI, "table-art", c.picture.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    for (const std::string& a : {std::string("-o"), c.page.string(), std::string("--preview"), c.preview.string()})
      argv.push_back(a);
    runs.push_back({argv, fs::path(c.page.string() + ".log")});
  }
  const std::vector<browser::Outcome> made =
      browser::run_all(runs, browser::default_parallel(), std::chrono::seconds(60));

  struct Made {
    std::size_t index;
    io::Picture source, preview;
    int cell = 1;
    double psnr = 0;
  };
  std::vector<Made> pages;
  std::vector<browser::Frame> frames;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (!browser::succeeded(made[i])) {
      ADD_FAILURE() << c.label << ": " << browser::describe(made[i]) << browser::log_tail(runs[i].log);
      continue;
    }
    Made m{i, io::read_picture(c.picture, error).value(), {}, 1, 0};
    const std::optional<io::Picture> preview = io::read_picture(c.preview, error);
    ASSERT_TRUE(preview) << c.label << ": " << error;
    m.preview = *preview;
    ASSERT_EQ(m.preview.width, m.source.width) << c.label;
    ASSERT_EQ(m.preview.height, m.source.height) << c.label;
    if (c.budget != 0) {
      // "fitted to N bytes: cell size n, ...: B bytes, PSNR P dB"
      const std::string log = [&] {
        std::ifstream in(runs[i].log);
        return std::string(std::istreambuf_iterator<char>(in), {});
      }();
      const std::size_t at = log.find("cell size ");
      const std::size_t psnr_at = log.find("PSNR ");
      ASSERT_NE(at, std::string::npos) << c.label << ": " << log;
      ASSERT_NE(psnr_at, std::string::npos) << c.label << ": " << log;
      m.cell = std::atoi(log.c_str() + at + 10);
      m.psnr = std::atof(log.c_str() + psnr_at + 5);
      EXPECT_LE(fs::file_size(c.page), c.budget) << c.label;
    }
    frames.push_back({c.page, m.source.width + kMargin, m.source.height + kMargin});
    pages.push_back(std::move(m));
  }
  const std::vector<browser::Rendered> shots = browser::render_framed(chromium, frames, dir);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const Made& m = pages[k];
    const Case& c = cases[m.index];
    ASSERT_TRUE(shots[k].error.empty()) << c.label << ": " << shots[k].error;
    const io::Picture& shot = shots[k].picture;
    // The art covers whole cells: past the picture's right and bottom edges
    // the last cells go on, in the colours the preview shows at its edges.
    const int w = m.source.width, h = m.source.height;
    const int art_w = (w + m.cell - 1) / m.cell * m.cell, art_h = (h + m.cell - 1) / m.cell * m.cell;
    long wrong = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const bool inside = x < art_w && y < art_h;
        const std::uint32_t want = inside ? rgb_at(m.preview, std::min(x, w - 1), std::min(y, h - 1)) : kPageBackground;
        const std::uint32_t got = rgb_at(shot, x, y);
        if (want == got) continue;
        if (wrong++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, " first at (%d, %d): want #%06x, got #%06x", x, y, want, got);
          first = text;
        }
      }
    EXPECT_EQ(wrong, 0) << c.label << ": screen pixels differ from the preview;" << first;
    if (c.budget == 0) continue;
    // What the browser shows of the picture has the PSNR reported.
    const io::Picture drawn = browser::crop(shot, 0, 0, w, h);
    std::uint64_t squared = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int shift = 0; shift < 24; shift += 8) {
          const int d = static_cast<int>((rgb_at(m.source, x, y) >> shift) & 255) -
                        static_cast<int>((rgb_at(drawn, x, y) >> shift) & 255);
          squared += static_cast<std::uint64_t>(d * d);
        }
    EXPECT_NEAR(cli::psnr(squared, std::int64_t{w} * h), m.psnr, 0.005) << c.label;
  }
}

}  // namespace
}  // namespace tessera
