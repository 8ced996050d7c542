// Font art as a real browser draws it, looked at from arm's length: each
// character cell's area averaged must give back the picture's pixel. The
// default pages fill square cells with their colour; pages of coloured
// characters have square cells too and must stay above a fidelity floor.
// Chromium is found as browser.hpp describes; without it the tests are
// skipped, or fail when the environment variable CI is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "cli/picture_io.hpp"
#include "cli/sample.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"

namespace tessera {
namespace {

using test::picture_from;

namespace fs = std::filesystem;
using browser::rgb_at;

// A colour no test picture holds: the page around the art.
constexpr std::uint32_t kAround = 0xFF00FF;

struct TempDir {
  fs::path path = browser::make_temp_dir("tessera-fontart-");
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

io::Picture sample_picture() {
  std::string error;
  std::optional<io::Picture> p =
      io::decode_picture(cli::sample_png().data(), cli::sample_png().size(), "sample picture", error);
  EXPECT_TRUE(p) << error;
  return p ? std::move(*p) : io::Picture{};
}

// Photo-like: smooth gradients with grain, so that most runs are one cell.
io::Picture grainy_picture() {
  std::uint32_t seed = 12345;
  const auto grain = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 28) - 8;
  };
  return picture_from(40, 30, [&](int x, int y) {
    const auto clamp = [](int v) { return static_cast<std::uint32_t>(std::min(254, std::max(0, v))); };
    return clamp(40 + 5 * x + grain()) << 16 | clamp(200 - 6 * y + grain()) << 8 | clamp(90 + 3 * (x + y) + grain());
  });
}

// Peak signal-to-noise ratio, in dB, of the picture against the shot read
// as cells of cw x ch pixels from the top left, each cell the average of the
// area it covers (pixels cut by its edges weighted by the part inside).
double cell_psnr(const io::Picture& picture, const io::Picture& shot, double cw, double ch) {
  double squares = 0;
  for (int j = 0; j < picture.height; ++j)
    for (int i = 0; i < picture.width; ++i) {
      const double x0 = i * cw, x1 = x0 + cw, y0 = j * ch, y1 = y0 + ch;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)) && y < shot.height; ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)) && x < shot.width; ++x) {
          const double w =
              (std::min(x1, x + 1.0) - std::max(x0, double(x))) * (std::min(y1, y + 1.0) - std::max(y0, double(y)));
          const std::uint32_t c = rgb_at(shot, x, y);
          for (int k = 0; k < 3; ++k) sum[k] += w * (c >> (16 - 8 * k) & 0xFF);
          area += w;
        }
      const std::uint32_t want = rgb_at(picture, i, j);
      for (int k = 0; k < 3; ++k) {
        const double d = sum[k] / area - (want >> (16 - 8 * k) & 0xFF);
        squares += d * d;
      }
    }
  const double mse = squares / (3.0 * picture.width * picture.height);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The art's extent in a shot: the pixels up to the last column and row that
// are not the page around it.
std::pair<int, int> art_extent(const io::Picture& shot) {
  int right = 0, bottom = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (rgb_at(shot, x, y) != kAround) right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  return {right, bottom};
}

// The top-left corner of the ink that the predicate picks out: its first
// column and its first row.
std::pair<int, int> ink_corner(const io::Picture& shot, const std::function<bool(std::uint32_t)>& ink) {
  int left = shot.width, top = shot.height;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (ink(rgb_at(shot, x, y))) left = std::min(left, x), top = std::min(top, y);
  return {left, top};
}

// Blue or red glyphs on white, counted where they cover at least half a
// pixel.
bool blue_ink(std::uint32_t c) { return (c >> 16) < 128 && (c & 0xFF) >= 128; }
bool red_ink(std::uint32_t c) { return (c >> 16) >= 128 && (c >> 8 & 0xFF) < 128 && (c & 0xFF) < 128; }

class FontArtBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium = browser::find_chromium();
    if (!chromium.empty()) return;
    const char* message = "no browser: install Debian's chromium or set TESSERA_CHROMIUM to its path";
    if (std::getenv("CI") != nullptr) FAIL() << message;
    GTEST_SKIP() << message;
  }

  // The tool's page for the picture and options, drawn in a viewport of
  // width x height.
  io::Picture draw(const io::Picture& picture, const std::string& name, const std::vector<std::string>& options,
                   int width, int height) {
    std::string error;
    const fs::path file = dir.path / (name + ".png"), page = dir.path / (name + ".html");
    EXPECT_TRUE(io::write_picture(file, picture, error)) << error;
    std::vector<std::string> argv = {TESSERA_CLI, "font-art", file.string(), "-o", page.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::vector<browser::Process> run = {{argv, fs::path(page.string() + ".log")}};
    const browser::Outcome made = browser::run_all(run, 1, std::chrono::seconds(60))[0];
    EXPECT_TRUE(browser::succeeded(made)) << browser::log_tail(run[0].log);
    const std::vector<browser::Shot> shot = {{page, fs::path(page.string() + ".shot.png"), width, height}};
    std::vector<browser::Rendered> out = browser::render(chromium, shot);
    EXPECT_EQ(out[0].error, "") << name;
    return std::move(out[0].picture);
  }

  fs::path chromium;
  TempDir dir;
};

std::string describe(const std::vector<std::string>& options) {
  std::string out = "font-art";
  for (const std::string& o : options) out += " " + o;
  return out;
}

TEST_F(FontArtBrowser, FilledCellsAreSquareAndShowThePicture) {
  // Every form of filled cells: the default rule, the solid style in the
  // tags, classes, several characters a cell, another font size, the direct
  // writer. The art must be W x H square cells, and each cell's area
  // averaged must be the picture's pixel (measured: exactly).
  struct Named {
    std::string name;
    io::Picture picture;
  };
  const std::vector<Named> pictures = {{"sample", sample_picture()}, {"grainy", grainy_picture()}};
  const std::vector<std::vector<std::string>> forms = {
      {},          {"--solid"}, {"--classes", "1", "--class-threshold", "2"}, {"--char", "ab"}, {"--font-size", "8"},
      {"--direct"}};
  for (const Named& p : pictures)
    for (std::vector<std::string> options : forms) {
      options.insert(options.end(), {"--background", "#ff00ff"});
      const io::Picture shot = draw(p.picture, p.name, options, p.picture.width * 16, p.picture.height * 16);
      if (shot.width == 0) continue;
      const auto [right, bottom] = art_extent(shot);
      const double cw = double(right) / p.picture.width, ch = double(bottom) / p.picture.height;
      EXPECT_NEAR(cw, ch, 0.05) << p.name << ", " << describe(options);
      EXPECT_GE(cell_psnr(p.picture, shot, cw, ch), 45.0) << p.name << ", " << describe(options);
    }
}

TEST_F(FontArtBrowser, ColouredCharactersHaveSquareCells) {
  // Characters alone: lines as high as a cell's characters are wide. The
  // glyph of the last cell must sit (W - 1) cells right of and (H - 1) cells
  // below the first cell's; and the page, averaged cell by cell, must look
  // like the picture better than the old 7.2 x 12 pixel cells did (about
  // 10 dB on the sample).
  constexpr int kCells = 20;
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--characters"},
                                                  {"--characters", "--font-size", "20"},
                                                  {"--direct", "--characters"}}) {
    const io::Picture corner = picture_from(
        kCells, kCells, [](int x, int y) { return x == kCells - 1 && y == kCells - 1 ? 0xFF0000u : 0x0000FFu; });
    const io::Picture shot = draw(corner, "corner", options, kCells * 20, kCells * 20);
    if (shot.width == 0) continue;
    const auto [bx, by] = ink_corner(shot, blue_ink);
    const auto [rx, ry] = ink_corner(shot, red_ink);
    const double cw = double(rx - bx) / (kCells - 1), ch = double(ry - by) / (kCells - 1);
    EXPECT_GT(cw, 3.0) << describe(options);
    EXPECT_NEAR(cw / ch, 1.0, 0.02) << describe(options) << ": " << cw << " x " << ch;

    const io::Picture sample = sample_picture();
    const io::Picture page = draw(sample, "sample", options, sample.width * 20, sample.height * 20);
    if (page.width == 0) continue;
    EXPECT_GE(cell_psnr(sample, page, cw, ch), 12.0) << describe(options);
  }
}

}  // namespace
}  // namespace tessera
