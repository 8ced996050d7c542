// Picture files as a real browser shows them on a white page: every BMP form
// with or without alpha drawn by Chromium in an <img>, eight screen pixels a
// picture pixel, must give the colours the reader decodes. Chromium is found
// as browser.hpp describes; without it the test is skipped, or fails when the
// environment variable CI is set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "cli/picture_io.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kScale = 8;  // screen pixels a picture pixel, each way

TEST(PictureBrowser, BmpFormsShowAsTheReaderDecodesThem) {
  const fs::path chromium = browser::find_chromium();
  if (chromium.empty()) {
    const char* message = "no browser: install Debian's chromium or set TESSERA_CHROMIUM to its path";
    // FAIL() returns from the test body, so the skip below is reached only when CI is unset. A CI
    // variable set to an empty value still counts as set.
    if (std::getenv("CI") != nullptr) FAIL() << message;
    GTEST_SKIP() << message;
  }
  // One row of eight pixels, the alpha in the top byte: both ends, 0x00 and 0xFF, and values next
  // to them and between. 0x00804020 keeps a colour under zero alpha, so a form that ignores alpha
  // shows it differently from one that applies it.
  const std::vector<std::uint32_t> argb = {0x80000000, 0x40FF0000, 0xC00000FF, 0x00804020,
                                           0xFF123456, 0x64804020, 0x01FFFFFF, 0xFE000000};
  // The same colours with the top byte cleared, so 0xFF123456 becomes 0x00123456 and no pixel has
  // any alpha left.
  std::vector<std::uint32_t> no_alpha = argb;
  for (std::uint32_t& c : no_alpha) c &= 0xFFFFFF;
  // Masks are listed red, green, blue, then alpha. The three-entry list gives no alpha mask.
  const std::vector<std::uint32_t> rgb = {0xFF0000, 0xFF00, 0xFF}, rgba = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const std::vector<std::uint32_t> swapped = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  // pixels is a reference, so argb and no_alpha must outlive the table; masks is a copy of its
  // own.
  struct Case {
    const char* what;
    std::uint32_t header_bytes, compression;
    int bits;
    const std::vector<std::uint32_t>& pixels;
    std::vector<std::uint32_t> masks;
  };
  // A case's index ties everything together: its file name, its entry in decoded and its row on
  // the page.
  const Case cases[] = {
      {"BI_RGB, 40-byte header", 40, 0, 32, argb, {}},
      {"BI_BITFIELDS, 40-byte header", 40, 3, 32, argb, rgb},
      {"BI_ALPHABITFIELDS, 40-byte header", 40, 6, 32, argb, rgba},
      {"bit fields, 56-byte header", 56, 3, 32, argb, rgba},
      {"bit fields, 108-byte header", 108, 3, 32, argb, rgba},
      {"bit fields, 124-byte header", 124, 3, 32, argb, rgba},
      {"BI_RGB, 108-byte header", 108, 0, 32, argb, rgba},
      {"BI_RGB, 124-byte header, other colour masks", 124, 0, 32, argb, swapped},
      {"bit fields, red and blue swapped", 108, 3, 32, argb, swapped},
      {"alpha mask 0", 108, 3, 32, argb, rgb},
      {"alpha zero everywhere", 108, 3, 32, no_alpha, rgba},
      {"alpha zero everywhere, 40-byte header", 40, 0, 32, no_alpha, {}},
      {"16-bit, 4-bit alpha", 124, 3, 16, argb, {0x0F00, 0xF0, 0xF, 0xF000}},
      {"16-bit BI_RGB, 108-byte header", 108, 0, 16, argb, {0x0F00, 0xF0, 0xF, 0xF000}},
      {"16-bit, alpha mask past the pixel", 108, 3, 16, argb, {0x0F00, 0xF0, 0xF, 0xFF000000}},
  };
  const fs::path dir = browser::make_temp_dir("tessera-pictures-");
  ASSERT_FALSE(dir.empty());
  const int width = static_cast<int>(argb.size());
  // Without a margin, and with block images, picture i starts exactly at screen row kScale * i,
  // which the sampling below relies on.
  std::string page = "<!DOCTYPE html><html><body style=\"margin:0;background:#fff\">";
  std::vector<io::Picture> decoded;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Bytes file = test::one_row_bmp(c.header_bytes, c.compression, c.bits, c.pixels, c.masks);
    const std::string name = "case" + std::to_string(i) + ".bmp";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Chromium loads it. Binary mode keeps bytes equal to a newline from being translated.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    std::string error;
    std::optional<io::Picture> p = io::decode_picture(file.data(), file.size(), name, error);
    ASSERT_TRUE(p) << c.what << ": " << error;
    decoded.push_back(std::move(*p));
    // Each image is 64 x 8 screen pixels; pixelated scaling keeps every picture pixel a flat block
    // instead of blending it with its neighbours.
    page += "<img src=\"" + name + "\" style=\"display:block;width:" + std::to_string(kScale * width) +
            "px;height:" + std::to_string(kScale) + "px;image-rendering:pixelated\">";
  }
  page += "</body></html>";
  std::ofstream(dir / "page.html") << page;
  const std::vector<browser::Shot> shots{
      {dir / "page.html", dir / "page.png", 2 * kScale * width, kScale * static_cast<int>(std::size(cases))}};
  const std::vector<browser::Rendered> out = browser::render(chromium, shots);
  ASSERT_TRUE(out[0].error.empty()) << out[0].error;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (int x = 0; x < width; ++x) {
      // Sample the middle of each block, away from its edges: pixel 3 of case 2 is read at (28,
      // 20). The match must be exact, with no tolerance for rounding.
      const int y = kScale * static_cast<int>(i) + kScale / 2;
      EXPECT_EQ(browser::rgb_at(out[0].picture, kScale * x + kScale / 2, y), browser::rgb_at(decoded[i], x, 0))
          << "pixel " << x;
    }
  }
  // With an error code, a failed removal does not throw and so cannot fail the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tessera
