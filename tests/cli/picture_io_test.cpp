// Pictures in and out: exact round trips, orientation against independent
// decoders and hand-built files, JPEG decoding, the BMP variants, refusals
// and writes that leave nothing behind when they fail.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>
// After <cstdio>: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <tessera/runtime.hpp>

#include "cli/picture_io.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"
#include "support/jpeg_fixture.hpp"

namespace tessera::io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::jpeg_bytes;

// Colours are 0xRRGGBB throughout these tests, whatever byte order a file or the pixel buffer
// uses.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the final name over the X's, hence a non-const string passed through data().
    std::string pattern = (fs::temp_directory_path() / "tessera-io-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error_code, a failed removal is ignored; a throwing destructor would end the whole
    // test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
  // Bare file names in sorted order, because the directory iterator promises none. Tests compare
  // this list with the exact names they expect, so a leftover temporary file shows up as an extra
  // entry.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

void write_bytes(const fs::path& path, const Bytes& bytes) {
  // The unnamed stream is flushed and closed when the statement ends, so the file is complete
  // before the caller reads it back.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file that cannot be opened gives an empty vector rather than an error, so the comparison in
// the caller is what fails.
Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A picture from colours (0xRRGGBB) given top row first.
Picture make_picture(int width, int height, const std::vector<std::uint32_t>& rgb) {
  // The buffer starts out zeroed and only pixels are written below, so the padding at the end of a
  // row stays 0. Tests rely on this when they compare whole pixel buffers with ==.
  Picture p{width, height, Bytes(static_cast<std::size_t>(row_stride(width)) * height, 0)};
  const PixelView view{p.pixels.data(), width, height, row_stride(width)};
  // rgb is indexed from the top row and must hold width * height entries; row_from_top finds the
  // matching row of the bottom-up buffer. A pixel takes 3 bytes, hence 3 * x.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put_pixel_rgb(view.row_from_top(y) + 3 * x, rgb[y * width + x]);
  return p;
}

// The standard fixes the sequence mt19937 produces, so a seed gives the same picture in each run
// and a failure can be repeated.
Picture random_picture(int width, int height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width) * height);
  for (auto& c : rgb) c = rng() & 0xFFFFFF;
  return make_picture(width, height, rgb);
}

// Reads back what make_picture stored, with y counted from the top. Nothing checks the
// coordinates, so they must lie inside the picture.
std::uint32_t rgb_at(const Picture& p, int x, int y_from_top) {
  const ConstPixelView view{p.pixels.data(), p.width, p.height, row_stride(p.width)};
  return pixel_rgb(view.row_from_top(y_from_top) + 3 * x);
}

// Encodes with libpng directly (top row first), for inputs our writer does
// not produce.
Bytes png_bytes(int width, int height, png_uint_32 format, const Bytes& samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  // This macro takes the struct itself, not its address, and works out the encoded size without
  // storing data. The second call then fills a buffer of that size and sets size to the bytes
  // used. The stride of 0 in both calls means rows without padding.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, samples.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Top half a, bottom half b.
std::vector<std::uint32_t> halves(int width, int height, std::uint32_t a, std::uint32_t b) {
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width) * height);
  // i / width is the row. With an odd height the bottom part gets the extra row: for height 7,
  // height / 2 is 3, so rows 0 to 2 are a and rows 3 to 6 are b.
  for (int i = 0; i < width * height; ++i) rgb[i] = i / width < height / 2 ? a : b;
  return rgb;
}

// Appends the low 16 bits, low byte first, as BMP fields are stored. Higher bits are dropped by
// the casts, which put32 depends on when it passes its whole value.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 is appended as 78 56 34 12. Negative numbers, such as a top-down
// BMP height, go in as their two's complement.
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}

TEST(PictureIo, WriteThenReadGivesTheSameBytes) {
  TempDir dir;
  std::vector<std::string> written;
  for (const char* ext : {".png", ".bmp", ".PNG", ".Bmp"}) {
    // Five widths reach all the padding lengths of a 24-bit BMP row: 3, 6, 9, 12 and 15 bytes of
    // pixels need 1, 2, 3, 0 and 1 bytes to reach a multiple of 4. The extensions in other letter
    // case show that the format is chosen without regard to case.
    for (int width = 1; width <= 5; ++width) {
      const std::string name = 'w' + std::to_string(width) + ext;
      SCOPED_TRACE(name);
      const Picture picture = random_picture(width, 3, width);
      std::string error;
      ASSERT_TRUE(write_picture(dir / name, picture, error)) << error;
      const std::optional<Picture> back = read_picture(dir / name, error);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(back->width, width);
      EXPECT_EQ(back->height, 3);
      EXPECT_EQ(back->pixels, picture.pixels);
      written.push_back(name);
    }
  }
  // Names were collected in loop order, while dir.names() is sorted.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(dir.names(), written) << "no temporary files remain";
}

TEST(PictureIo, WrittenBmpIsBottomUp24BitWithZeroPadding) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(write_picture(dir / "two.bmp", make_picture(2, 2, {kRed, kGreen, kBlue, kWhite}), error)) << error;
  Bytes expected = {'B', 'M'};
  // The file header is 14 bytes and the info header 40, so the pixels start at 54; two rows of 8
  // bytes add 16.
  put32(expected, 54 + 16);
  put32(expected, 0);
  put32(expected, 54);
  // Info header size, width and height. The positive height is what declares the rows to be
  // bottom-up.
  for (std::uint32_t v : {40, 2, 2}) put32(expected, v);
  put16(expected, 1);
  put16(expected, 24);
  // No compression, 16 bytes of pixels, 2835 pixels per metre both ways, and no palette counts.
  for (std::uint32_t v : {0, 16, 2835, 2835, 0, 0}) put32(expected, v);
  // Bottom row (blue, white) first, each row padded from 6 to 8 bytes.
  for (std::uint8_t v :
       {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00})
    expected.push_back(v);
  // The whole file is compared, so a change to a header field shows here even if the project's own
  // reader would still accept the file.
  EXPECT_EQ(read_bytes(dir / "two.bmp"), expected);
}

TEST(PictureIo, WrittenPngReadsTopRowFirstWithAnotherDecoder) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(write_picture(dir / "three.png", make_picture(3, 2, {kRed, kGreen, kBlue, kWhite, 0, 0x123456}), error))
      << error;
  const Bytes file = read_bytes(dir / "three.png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
  // The output format has to be set between the two libpng calls: PNG_IMAGE_SIZE is computed from
  // it, and the finish call converts to it.
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  // A stride of 0 gives tightly packed rows, top row first, so the nine bytes of red, green and
  // blue come before the second row. A writer that got the row order wrong would pass a round trip
  // with a reader making the same mistake, but not this.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb, (Bytes{0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x12, 0x34, 0x56}));
}

TEST(PictureIo, PngAlphaIsCompositedOverWhiteAndGreyBecomesColour) {
  struct Case {
    const char* what;
    png_uint_32 format;
    Bytes samples;  // 3 x 1, left to right
    std::vector<std::uint32_t> expected;
  };
  // The transparent pixel is green underneath, so white is right only if its colour is left out
  // altogether. Grey 0x80 has to come out as 0x80 in all three channels, without a gamma change.
  const Case cases[] = {
      {"RGBA: opaque, transparent, opaque",
       PNG_FORMAT_RGBA,
       {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF},
       {kRed, kWhite, kBlue}},
      {"grey", PNG_FORMAT_GRAY, {0x00, 0x80, 0xFF}, {0x000000, 0x808080, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes png = png_bytes(3, 1, c.format, c.samples);
    std::string error;
    // The bytes are decoded from memory. The name is passed for the messages, and no such file is
    // written.
    const std::optional<Picture> p = decode_picture(png.data(), png.size(), "a.png", error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->pixels, make_picture(3, 1, c.expected).pixels);
  }
}

// The PNG cases name only the fields that differ from PngFile's defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// A PNG written with libpng's full interface, for the chunks and depths the
// simplified one does not write. samples are the file's samples, row after
// row (top row first), each 8 or 16 bits as the depth says.
struct PngFile {
  // The defaults describe one opaque 8-bit RGB pixel, so a case that changes nothing else has to
  // give three samples.
  int width = 1, height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  std::vector<std::uint32_t> samples;
  png_fixed_point gamma = 0;  // 0: no gAMA
  bool srgb = false;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes palette_alpha;  // tRNS of a palette picture
};

// libpng hands over its output in pieces through this callback. The io pointer is the vector given
// to png_set_write_fn, which must outlive the write struct.
void png_append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

Bytes png_file(const PngFile& f) {
  Bytes out;
  // With null error handlers and no jump point set, a libpng error aborts the test program, so the
  // PngFile has to be a valid combination of type, depth and chunks.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_append, nullptr);
  png_set_IHDR(png, info, f.width, f.height, f.depth, f.colour_type,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // All of these settings must come before png_write_info, which writes the chunks they describe.
  // The palette also has to be set before its tRNS alphas.
  if (f.gamma != 0) png_set_gAMA_fixed(png, info, f.gamma);
  if (f.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  if (!f.palette_alpha.empty())
    png_set_tRNS(png, info, f.palette_alpha.data(), static_cast<int>(f.palette_alpha.size()), nullptr);
  png_write_info(png, info);
  // Samples per row with all channels counted: 11 x 6 RGB pixels are 198 samples, 33 a row.
  // samples.size() must be a multiple of the height, or the remainder is silently left out.
  const int per_row = static_cast<int>(f.samples.size()) / f.height;
  // Sized once and never grown, so the row addresses collected in pointers stay valid until the
  // picture is written.
  std::vector<Bytes> rows(f.height);
  std::vector<png_bytep> pointers;
  for (int y = 0; y < f.height; ++y) {
    if (f.depth == 16) {
      for (int i = 0; i < per_row; ++i) {
        // PNG stores 16-bit samples with the high byte first.
        rows[y].push_back(static_cast<std::uint8_t>(f.samples[y * per_row + i] >> 8));
        rows[y].push_back(static_cast<std::uint8_t>(f.samples[y * per_row + i]));
      }
    } else {  // 8 bits or fewer, packed from the high bits
      // Rounds the row up to whole bytes: 11 samples of 2 bits are 22 bits, so 3 bytes. The zero
      // fill matters, as the samples are ORed in.
      rows[y].assign((per_row * f.depth + 7) / 8, 0);
      // For 2-bit samples, number 5 starts at bit 10: byte 10 / 8 = 1, shifted left by 8 - 2 - 10
      // % 8 = 4. At 8 bits the shift is 0 and a sample fills its byte. A sample wider than the
      // depth would spill into its neighbour.
      for (int i = 0; i < per_row; ++i)
        rows[y][i * f.depth / 8] |=
            static_cast<std::uint8_t>(f.samples[y * per_row + i] << (8 - f.depth - i * f.depth % 8));
    }
    pointers.push_back(rows[y].data());
  }
  // Takes all rows at once because it makes the seven Adam7 passes itself when the header asks for
  // interlacing.
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Colour of the top left pixel, which is all that the one-pixel files of the callers have.
std::uint32_t decoded_colour(const Bytes& file) {
  std::string error;
  const std::optional<Picture> p = decode_picture(file.data(), file.size(), "a.png", error);
  EXPECT_TRUE(p) << error;
  // The top byte of this value lies outside 0xRRGGBB, so a failed decode cannot pass for an
  // expected colour.
  return p ? rgb_at(*p, 0, 0) : 0xDEADBEEF;
}

// What a browser shows on a white page: alpha composited in sRGB
// (a * c + (1 - a) * 255, rounded), 16-bit samples by their high byte, gamma
// changed only when the file declares one in gAMA without sRGB or iCCP.
TEST(PictureIo, PngPixelsAreWhatABrowserShowsOnWhite) {
  constexpr int kRgba = PNG_COLOR_TYPE_RGB_ALPHA, kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
  // PNG keeps gamma as a whole number of 1/100000: 1 / 2.2 = 0.45455.
  constexpr png_fixed_point kSrgbGamma = 45455;
  struct Case {
    const char* what;
    PngFile file;
    std::uint32_t shown;
  };
  // For the alpha 100 case, red is (100 * 128 + 155 * 255) / 255 = 205.2, so 0xCD, and blue is
  // (100 * 32 + 155 * 255) / 255 = 167.5 and a little, which rounds up to 168, 0xA8. Among the
  // 16-bit cases, 0x12FF must give 0x12, where scaling by 255 / 65535 and rounding would give
  // 0x13.
  const Case cases[] = {
      {"black at alpha 128", {.colour_type = kRgba, .samples = {0, 0, 0, 128}}, 0x7F7F7F},
      {"red at alpha 64", {.colour_type = kRgba, .samples = {255, 0, 0, 64}}, 0xFFBFBF},
      {"blue at alpha 192", {.colour_type = kRgba, .samples = {0, 0, 255, 192}}, 0x3F3FFF},
      {"a colour at alpha 100, rounded", {.colour_type = kRgba, .samples = {0x80, 0x40, 0x20, 100}}, 0xCDB4A8},
      {"alpha 0", {.colour_type = kRgba, .samples = {0, 0, 0, 0}}, 0xFFFFFF},
      {"alpha 255", {.colour_type = kRgba, .samples = {0x12, 0x34, 0x56, 255}}, 0x123456},
      {"alpha 128 with gAMA 1/2.2", {.colour_type = kRgba, .samples = {0, 0, 0, 128}, .gamma = kSrgbGamma}, 0x7F7F7F},
      {"grey and alpha", {.colour_type = kGreyAlpha, .samples = {0, 128}}, 0x7F7F7F},
      {"palette with alpha 128",
       {.colour_type = PNG_COLOR_TYPE_PALETTE,
        .samples = {1},
        .palette = {{9, 9, 9}, {0, 0, 0}},
        .palette_alpha = {255, 128}},
       0x7F7F7F},
      {"16-bit", {.depth = 16, .samples = {0x1234, 0x5678, 0x9ABC}}, 0x12569A},
      {"16-bit, low bytes ignored", {.depth = 16, .samples = {0x12FF, 0x5680, 0x9A01}}, 0x12569A},
      {"16-bit with sRGB", {.depth = 16, .samples = {0x1234, 0x5678, 0x9ABC}, .srgb = true}, 0x12569A},
      {"16-bit with gAMA 1/2.2", {.depth = 16, .samples = {0x1234, 0x5678, 0x9ABC}, .gamma = kSrgbGamma}, 0x12569A},
      {"16-bit black at alpha 0x80FF", {.colour_type = kRgba, .depth = 16, .samples = {0, 0, 0, 0x80FF}}, 0x7F7F7F},
      {"16-bit grey", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 16, .samples = {0xABCD}}, 0xABABAB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoded_colour(png_file(c.file)), c.shown);
  }
}

// A file that declares linear samples (gAMA 1) is converted to sRGB's gamma,
// 2.2: v = 255 * (s / 65535)^(1 / 2.2), within libpng's rounding.
TEST(PictureIo, PngDeclaredGammaIsConvertedToSrgb) {
  for (const int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const std::uint32_t top = depth == 16 ? 65535 : 255;
    // The same high bytes at both depths. At 8 bits, 0x12 is 18 / 255, which raised to 1 / 2.2 and
    // scaled gives about 76, far from the 18 of an unconverted sample.
    const std::vector<std::uint32_t> samples =
        depth == 16 ? std::vector<std::uint32_t>{0x1234, 0x5678, 0x9ABC} : std::vector<std::uint32_t>{0x12, 0x56, 0x9A};
    const std::uint32_t shown = decoded_colour(png_file({.depth = depth, .samples = samples, .gamma = PNG_FP_1}));
    for (int k = 0; k < 3; ++k) {
      const double expected = 255 * std::pow(samples[k] / static_cast<double>(top), 1 / 2.2);
      // k = 0, 1, 2 picks red, green and blue by shifting 16, 8 and 0 bits. The tolerance of one
      // level covers libpng's rounding.
      EXPECT_NEAR(static_cast<int>(shown >> (16 - 8 * k) & 0xFF), expected, 1.0) << "channel " << k;
    }
  }
}

// An iCCP chunk holding a tagless 132-byte profile (header only: size,
// version 2.1, a monitor's RGB to XYZ, the D50 illuminant), its zlib stream
// compressed at the given level.
Bytes iccp_chunk(int level) {
  // 128 bytes of ICC header and a 4-byte tag count that stays 0. The fields not set below stay 0
  // too.
  Bytes profile(132, 0);
  // ICC numbers are big-endian and sit at fixed offsets, so they are written in place.
  const auto put_be = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) profile[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
  };
  put_be(0, 132);
  put_be(8, 0x02100000);
  // Three four-letter fields in a row: device class "mntr", colour space "RGB " and connection
  // space "XYZ ". The trailing spaces are part of the values.
  std::memcpy(&profile[12], "mntrRGB XYZ ", 12);
  // The signature that an ICC profile must carry at offset 36.
  std::memcpy(&profile[36], "acsp", 4);
  // D50 as 16.16 fixed point: 0xF6D6 / 65536 = 0.9642, 0x10000 is 1, and 0xD32D / 65536 = 0.8249.
  put_be(68, 0xF6D6);
  put_be(72, 0x10000);
  put_be(76, 0xD32D);
  // compressBound gives the largest size the result can need, and compress2 lowers packed_size to
  // the real one. Without the resize below, the chunk would end in bytes that are not part of the
  // zlib stream.
  uLongf packed_size = compressBound(profile.size());
  Bytes packed(packed_size);
  EXPECT_EQ(compress2(packed.data(), &packed_size, profile.data(), profile.size(), level), Z_OK);
  packed.resize(packed_size);
  // The chunk type is kept at the front of the body because the CRC covers type and data together,
  // while the length field counts the data alone, hence body.size() - 4 below.
  Bytes body = {'i', 'C', 'C', 'P', 'p', 0, 0};  // name "p", compression method 0
  body.insert(body.end(), packed.begin(), packed.end());
  Bytes chunk;
  const auto put_be32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) chunk.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
  };
  put_be32(static_cast<std::uint32_t>(body.size() - 4));
  chunk.insert(chunk.end(), body.begin(), body.end());
  put_be32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return chunk;
}

// An ICC profile takes precedence over gAMA, before or after it: a file with
// both gets no gamma change. libpng drops an iCCP chunk shorter than 92 bytes
// (it reads 81 bytes for the name, then wants a whole zlib stream), so the
// small profile compressed at level 9 (a 55-byte chunk) counts as no profile
// and the gamma is changed; stored (level 0) it is kept.
TEST(PictureIo, PngIccProfileTakesPrecedenceOverGama) {
  const std::vector<std::uint32_t> samples = {0x12, 0x56, 0x9A};
  const Bytes with_gama = png_file({.samples = samples, .gamma = PNG_FP_1});
  // A PNG signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, CRC 4. The
  // gAMA chunk has 4 bytes of data, so 16 in all.
  const std::size_t after_ihdr = 8 + 25, after_gama = after_ihdr + 16;
  // Guards the offsets above: if libpng put another chunk first, the profile would go to the wrong
  // place and the cases would test something else.
  ASSERT_EQ(std::memcmp(&with_gama[after_ihdr + 4], "gAMA", 4), 0);
  const std::uint32_t changed = decoded_colour(with_gama);
  // The gamma has to change the colour visibly, or the cases with and without a working profile
  // could not be told apart.
  ASSERT_NE(changed, 0x12569Au);
  struct Case {
    const char* what;
    int level;
    std::size_t at;
    std::uint32_t shown;
  };
  const Case cases[] = {
      {"profile before gAMA", 0, after_ihdr, 0x12569A},
      {"profile after gAMA", 0, after_gama, 0x12569A},
      {"a chunk libpng drops as too short", 9, after_ihdr, changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, because the chunk is inserted into it.
    Bytes file = with_gama;
    const Bytes chunk = iccp_chunk(c.level);
    // Taking off 12 bytes for length, type and CRC leaves the chunk's data size. This checks that
    // the zlib in use really puts the chunk on the side of the 92-byte limit that the case is
    // meant for.
    EXPECT_EQ(chunk.size() - 12 >= 92, c.shown != changed) << "chunk of " << chunk.size() - 12 << " bytes";
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(c.at), chunk.begin(), chunk.end());
    EXPECT_EQ(decoded_colour(file), c.shown);
  }
}

// Opaque 8-bit pictures read exactly as libpng's simplified reader gives
// them, at every depth and colour type, interlaced or not, gAMA or not.
TEST(PictureIo, PngOpaqueEightBitPicturesMatchTheSimplifiedReader) {
  std::mt19937 rng(5);
  // Four entries, so that a random 2-bit index is in range whatever its value.
  const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0x12, 0x34, 0x56}, {200, 201, 202}};
  struct Case {
    const char* what;
    int colour_type, depth;
    int channels;
  };
  const Case cases[] = {
      {"RGB", PNG_COLOR_TYPE_RGB, 8, 3},         {"grey", PNG_COLOR_TYPE_GRAY, 8, 1},
      {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, 1}, {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, 1},
      {"palette", PNG_COLOR_TYPE_PALETTE, 2, 1},
  };
  for (const Case& c : cases) {
    for (const bool interlaced : {false, true}) {
      // 0 leaves the gAMA chunk out, 45455 is 1 / 2.2 and PNG_FP_1 declares linear samples, which
      // the reader has to convert just as libpng's does.
      for (const png_fixed_point gamma : {0, 45455, PNG_FP_1}) {
        SCOPED_TRACE(std::string(c.what) + (interlaced ? " interlaced" : "") + " gamma " + std::to_string(gamma));
        // A width of 11 leaves the last byte of a row partly used at 1, 2 and 4 bits, and is not a
        // multiple of the 8-pixel Adam7 pattern.
        PngFile f{.width = 11, .height = 6, .colour_type = c.colour_type, .depth = c.depth};
        f.gamma = gamma;
        f.interlaced = interlaced;
        if (c.colour_type == PNG_COLOR_TYPE_PALETTE) f.palette = palette;
        // The mask keeps a sample within its depth: at 4 bits it is 15.
        for (int i = 0; i < f.width * f.height * c.channels; ++i) f.samples.push_back(rng() & ((1u << c.depth) - 1));
        const Bytes file = png_file(f);
        std::string error;
        const std::optional<Picture> p = decode_picture(file.data(), file.size(), "a.png", error);
        ASSERT_TRUE(p) << error;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
        // Blue first, as in the Picture buffer, so the two can be compared without reordering.
        image.format = PNG_FORMAT_BGR;
        Bytes simplified(static_cast<std::size_t>(row_stride(f.width)) * f.height, 0);
        const png_color white{255, 255, 255};
        // A negative stride makes libpng store the top row last, which gives the bottom-up order
        // of a Picture. The stride is counted in components, which are one byte each here. Padding
        // is left as the zeros set above.
        ASSERT_TRUE(png_image_finish_read(&image, &white, simplified.data(),
                                          -static_cast<png_int_32>(row_stride(f.width)), nullptr));
        EXPECT_EQ(p->pixels, simplified);
      }
    }
  }
}

TEST(PictureIo, PngInterlacedAlphaMatchesTheSameRowsInOrder) {
  std::mt19937 rng(8);
  PngFile f{.width = 9, .height = 7, .colour_type = PNG_COLOR_TYPE_RGB_ALPHA};
  for (int i = 0; i < f.width * f.height * 4; ++i) f.samples.push_back(rng() & 0xFF);
  const Bytes plain = png_file(f);
  // Only this flag changes between the two files. Both hold the same samples, so the order in
  // which rows arrive must not affect the composited result.
  f.interlaced = true;
  const Bytes interlaced = png_file(f);
  std::string error;
  const std::optional<Picture> a = decode_picture(plain.data(), plain.size(), "a.png", error);
  const std::optional<Picture> b = decode_picture(interlaced.data(), interlaced.size(), "b.png", error);
  ASSERT_TRUE(a && b) << error;
  EXPECT_EQ(a->pixels, b->pixels);
  const std::uint32_t* s = f.samples.data();
  // Adding 127 before dividing rounds to the nearest level. Black at alpha 128 gives (127 * 255 +
  // 127) / 255 = 127, or 0x7F.
  const auto composite = [&](int k) { return (s[3] * s[k] + (255 - s[3]) * 255 + 127) / 255; };
  // Equal pictures could still both be wrong, so the first pixel is also checked against the
  // formula, using the first four samples of the file.
  EXPECT_EQ(rgb_at(*a, 0, 0), composite(0) << 16 | composite(1) << 8 | composite(2));
}

#pragma GCC diagnostic pop

// The JPEG with an APP1 segment holding an EXIF orientation, in big- or
// little-endian TIFF order.
Bytes with_orientation(Bytes jpeg, int orientation, bool little) {
  // Writes a 16-bit TIFF number in the chosen byte order; the 32-bit ones below are spelled out
  // for both orders.
  auto u16 = [&](unsigned v) {
    return little ? Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}
                  : Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  // The first two letters tell a reader which byte order the rest uses, so they have to agree with
  // u16.
  Bytes tiff = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
  // In order: the number 42, the directory's offset 8, one entry, tag 0x0112 for orientation, type
  // 3 for a 16-bit number, count 1, and the value. The six zeros fill the value field up to 4
  // bytes and give 0 as the offset of a next directory.
  for (const Bytes& part : {u16(42), little ? Bytes{8, 0, 0, 0} : Bytes{0, 0, 0, 8}, u16(1), u16(0x0112), u16(3),
                            little ? Bytes{1, 0, 0, 0} : Bytes{0, 0, 0, 1}, u16(orientation), Bytes(6, 0)})
    tiff.insert(tiff.end(), part.begin(), part.end());
  // The length counts itself (2), "Exif" with its two zeros (6) and the TIFF part (26 bytes), 34
  // in all. Its high byte is fixed at 0, so the sum must stay below 256.
  Bytes app1 = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(2 + 6 + tiff.size()), 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment goes straight after the two-byte start-of-image marker, which jpeg must begin
  // with.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// A browser turns a JPEG as its EXIF orientation says, and so does the
// reader. The picture is 3 x 2 blocks of 8 x 8 pixels, A B C over D E F.
TEST(PictureIo, JpegIsTurnedAsItsExifOrientationSays) {
  constexpr std::uint32_t A = kRed, B = kGreen, C = kBlue, D = kWhite, E = 0x000000, F = 0xFFFF00;
  std::vector<std::uint32_t> rgb;
  // Row of blocks times 3 plus column: pixel (10, 9) is in block 1 * 3 + 1 = 4, which is E.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) rgb.push_back(std::vector<std::uint32_t>{A, B, C, D, E, F}[y / 8 * 3 + x / 8]);
  const Bytes jpeg = jpeg_bytes(24, 16, false, rgb);
  struct Case {
    int orientation;
    int columns;  // of blocks, as shown
    std::vector<std::uint32_t> blocks;
  };
  // Six different colours tell all eight orientations apart. Orientation 6, for one, shows the
  // stored picture turned a quarter clockwise: its left column read upwards, D A, becomes the top
  // row, and the picture is two blocks wide. Values outside 1 to 8 change nothing.
  const Case cases[] = {
      {0, 3, {A, B, C, D, E, F}},  // 0 is not an orientation: as stored
      {1, 3, {A, B, C, D, E, F}}, {2, 3, {C, B, A, F, E, D}}, {3, 3, {F, E, D, C, B, A}},
      {4, 3, {D, E, F, A, B, C}}, {5, 2, {A, D, B, E, C, F}}, {6, 2, {D, A, E, B, F, C}},
      {7, 2, {F, C, E, B, D, A}}, {8, 2, {C, F, B, E, A, D}}, {9, 3, {A, B, C, D, E, F}},
  };
  for (const Case& c : cases) {
    for (const bool little : {false, true}) {
      SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (little ? " II" : " MM"));
      const Bytes file = with_orientation(jpeg, c.orientation, little);
      std::string error;
      const std::optional<Picture> p = decode_picture(file.data(), file.size(), "a.jpg", error);
      ASSERT_TRUE(p) << error;
      ASSERT_EQ(p->width, c.columns * 8);
      // Six blocks of 8 rows shared among the columns: 48 / 3 = 16 rows, or 48 / 2 = 24 after a
      // quarter turn.
      ASSERT_EQ(p->height, 48 / c.columns);
      for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        // The centre of block i in the shown picture, away from the block edges, where JPEG
        // compression blurs neighbouring colours.
        const int x = static_cast<int>(i) % c.columns * 8 + 4, y = static_cast<int>(i) / c.columns * 8 + 4;
        const std::uint32_t got = rgb_at(*p, x, y);
        // JPEG is lossy, so a channel may be off by up to 24 levels; the block colours differ by
        // 255 in at least one channel, so they cannot be confused.
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(static_cast<int>(got >> 8 * k & 0xFF), static_cast<int>(c.blocks[i] >> 8 * k & 0xFF), 24)
              << "block " << i;
      }
    }
  }
}

// EXIF segments cut short or pointing past their end (a fuzzed file read past
// the segment): the picture decodes as stored.
TEST(PictureIo, JpegWithAShortOrWrongExifSegmentIsAsStored) {
  const Bytes jpeg = jpeg_bytes(16, 8, false, std::vector<std::uint32_t>(16 * 8, kRed));
  const Bytes cases[] = {
      {'I', 'I', 42, 0, 0, 0, 0, 0},                    // the IFD at 0: its count is the byte order
      {'I', 'I', 42, 0, 6, 0, 0, 0},                    // the IFD's count in the last two bytes
      {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 9, 1, 0x12, 0},  // nine entries, one cut short
      {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF},        // an IFD far past the end
  };
  // The segment's own length matches its bytes in these files, so the JPEG structure is intact and
  // only the TIFF contents are wrong.
  for (const Bytes& tiff : cases) {
    Bytes file = jpeg;
    Bytes app1 = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(2 + 6 + tiff.size()), 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    file.insert(file.begin() + 2, app1.begin(), app1.end());
    std::string error;
    const std::optional<Picture> p = decode_picture(file.data(), file.size(), "a.jpg", error);
    ASSERT_TRUE(p) << error;
    // The picture is not square, so an orientation wrongly read as a quarter turn would show as 8
    // x 16.
    EXPECT_EQ(p->width, 16);
    EXPECT_EQ(p->height, 8);
  }
}

TEST(PictureIo, JpegDecodesWithExactSizeAndBottomRowFirst) {
  struct Case {
    int width, height;
    bool grey;
    std::uint32_t top, bottom;
  };
  // 16 pixels take 48 bytes and need no padding; 13 take 39 and 9 take 27, with one byte of
  // padding each. Heights 10 and 7 end inside a block. The grey case has to come out with three
  // equal channels.
  const Case cases[] = {
      {16, 16, false, kRed, kBlue},
      {13, 10, false, kRed, kBlue},  // partial blocks, padded rows
      {9, 7, true, 0x404040, 0xC0C0C0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.grey ? " grey" : " colour"));
    const Bytes jpeg = jpeg_bytes(c.width, c.height, c.grey, halves(c.width, c.height, c.top, c.bottom));
    std::string error;
    const std::optional<Picture> p = decode_picture(jpeg.data(), jpeg.size(), "a.jpg", error);
    ASSERT_TRUE(p) << error;
    ASSERT_EQ(p->width, c.width);
    ASSERT_EQ(p->height, c.height);
    ASSERT_EQ(p->pixels.size(), static_cast<std::size_t>(row_stride(c.width)) * c.height);
    const std::ptrdiff_t stride = row_stride(c.width);
    for (int memory_row = 0; memory_row < c.height; ++memory_row) {
      const std::uint8_t* row = p->pixels.data() + memory_row * stride;
      // Padding must be exactly 0, unlike the lossy pixels, as other tests compare whole buffers.
      for (std::ptrdiff_t i = c.width * 3; i < stride; ++i) EXPECT_EQ(row[i], 0) << "padding";
    }
    // Memory row 0 is the bottom of the picture.
    for (int x = 0; x < c.width; ++x) {
      // Only the first and last rows are checked: they lie well inside their halves, while
      // compression mixes the two colours near the middle.
      for (auto [memory_row, want] : {std::pair{0, c.bottom}, std::pair{c.height - 1, c.top}}) {
        const std::uint8_t* px = p->pixels.data() + memory_row * stride + 3 * x;
        // Byte k is compared with bits 8k and up of 0xRRGGBB, which fixes the order in memory as
        // blue, green, red.
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(px[k], static_cast<int>(want >> (8 * k) & 0xFF), 24) << "x " << x << " memory row " << memory_row;
      }
    }
  }
}

// Encodes width x height pixels of `components` samples each (top row first)
// in colour space `in`, stored as `stored`, at quality 100 without chroma
// subsampling; progressive or baseline. libjpeg writes an Adobe marker for
// CMYK and YCCK, as Adobe's programs do.
Bytes encode_jpeg(int width, int height, J_COLOR_SPACE in, int components, J_COLOR_SPACE stored, bool progressive,
                  const Bytes& samples) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it. The standard one exits the program on a fatal error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // libjpeg allocates and enlarges this buffer itself; out and out_size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = in;
  // The order of the next calls matters. The defaults are derived from in_color_space and choose a
  // stored space of their own, which jpeg_set_colorspace then replaces. That call also resets the
  // sampling factors, so they are set to 1 after it.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, stored);
  for (int k = 0; k < c.num_components; ++k) c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
  jpeg_set_quality(&c, 100, TRUE);
  // The list of scans depends on the number of components and the stored colour space, so this
  // comes after both are settled.
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < height; ++y) {
    // libjpeg's interface takes non-const rows although compression only reads them.
    JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + static_cast<std::size_t>(y) * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The bytes are copied first, because out was allocated by the library with malloc and is freed
  // here by hand.
  Bytes bytes(out, out + out_size);
  std::free(out);
  return bytes;
}

// Grey, CMYK and progressive JPEGs as a browser shows them. Each 8 x 8 block
// is one colour, so that quality 100 keeps the stored samples (within a
// level where a colour transform rounds). CMYK is stored inverted, as Adobe
// writes it (0 full ink): a browser shows red = C * K / 255 (truncated), the
// same for green from M and blue from Y, whatever the Adobe transform.
TEST(PictureIo, JpegGreyCmykAndProgressiveShowAsInABrowser) {
  // Two by two blocks of 8 x 8 pixels, one for each of the four colours in the lists below.
  constexpr int kSide = 16;
  // Stored samples of the four blocks, in the file's components.
  const std::vector<std::vector<std::uint8_t>> grey = {{0x10}, {0x80}, {0xC8}, {0xFF}};
  const std::vector<std::vector<std::uint8_t>> colour = {
      {0xFF, 0x00, 0x00}, {0x20, 0x90, 0xE0}, {0x80, 0x80, 0x80}, {0xFA, 0xF0, 0x05}};
  const std::vector<std::vector<std::uint8_t>> cmyk = {
      {0xFF, 0x00, 0x80, 0xFF}, {0x40, 0xC0, 0xFF, 0x80}, {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}};
  // Repeats the sample in all three channels: 0x80 gives 0x808080.
  const auto shows_grey = [](const std::vector<std::uint8_t>& s) { return 0x010101u * s[0]; };
  const auto shows_rgb = [](const std::vector<std::uint8_t>& s) {
    return std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2];
  };
  // For the samples 0x40, 0xC0, 0xFF, 0x80 red is 64 * 128 / 255 = 32, green 96 and blue 128, so
  // 0x206080. The integer division truncates, and that is part of what the cases with tolerance 0
  // check.
  const auto shows_cmyk = [](const std::vector<std::uint8_t>& s) {
    const auto ink = [&](int k) { return static_cast<std::uint32_t>(s[static_cast<std::size_t>(k)] * s[3] / 255); };
    return ink(0) << 16 | ink(1) << 8 | ink(2);
  };
  struct Case {
    const char* what;
    J_COLOR_SPACE in;
    J_COLOR_SPACE stored;
    bool progressive;
    // A reference to one of the lists above, which must stay alive as long as cases.
    const std::vector<std::vector<std::uint8_t>>& blocks;
    std::function<std::uint32_t(const std::vector<std::uint8_t>&)> shows;
    int tolerance;
  };
  const Case cases[] = {
      {"grey", JCS_GRAYSCALE, JCS_GRAYSCALE, false, grey, shows_grey, 0},
      {"grey, progressive", JCS_GRAYSCALE, JCS_GRAYSCALE, true, grey, shows_grey, 0},
      {"YCbCr", JCS_RGB, JCS_YCbCr, false, colour, shows_rgb, 1},
      {"YCbCr, progressive", JCS_RGB, JCS_YCbCr, true, colour, shows_rgb, 1},
      {"RGB", JCS_RGB, JCS_RGB, false, colour, shows_rgb, 0},
      {"CMYK, Adobe transform 0", JCS_CMYK, JCS_CMYK, false, cmyk, shows_cmyk, 0},
      {"CMYK, Adobe transform 0, progressive", JCS_CMYK, JCS_CMYK, true, cmyk, shows_cmyk, 0},
      {"YCCK, Adobe transform 2", JCS_CMYK, JCS_YCCK, false, cmyk, shows_cmyk, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Samples per pixel, 1, 3 or 4, taken from the first block; the four blocks of a list must
    // agree.
    const int n = static_cast<int>(c.blocks[0].size());
    // Index in reading order: pixel (9, 3) is in block 0 * 2 + 1 = 1.
    const auto block = [](int x, int y) { return static_cast<std::size_t>(y / 8 * 2 + x / 8); };
    Bytes samples;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        samples.insert(samples.end(), c.blocks[block(x, y)].begin(), c.blocks[block(x, y)].end());
    const Bytes file = encode_jpeg(kSide, kSide, c.in, n, c.stored, c.progressive, samples);
    std::string error;
    const std::optional<Picture> p = decode_picture(file.data(), file.size(), "a.jpg", error);
    ASSERT_TRUE(p) << error;
    ASSERT_EQ(p->width, kSide);
    ASSERT_EQ(p->height, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const std::uint32_t want = c.shows(c.blocks[block(x, y)]), got = rgb_at(*p, x, y);
        // Checked at each pixel, not just at block centres: a block of one colour has no detail to
        // lose, so even its edges keep the stored value.
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(static_cast<int>(got >> (8 * k) & 0xFF), static_cast<int>(want >> (8 * k) & 0xFF), c.tolerance)
              << "pixel (" << x << ", " << y << ")";
      }
    if (std::getenv("DUMPJ")) write_bytes(std::string("/tmp/s17f/j_") + std::to_string(&c - cases) + ".jpg", file);
  }
}

// Where the scan data of a JPEG begins: after the start-of-scan segment.
std::size_t scan_data_at(const Bytes& jpeg) {
  const std::uint8_t start_of_scan[] = {0xFF, 0xDA};
  const auto sos = std::search(jpeg.begin(), jpeg.end(), std::begin(start_of_scan), std::end(start_of_scan));
  EXPECT_NE(sos, jpeg.end());
  const std::size_t at = static_cast<std::size_t>(sos - jpeg.begin());
  // The two bytes after the marker give the segment length, high byte first. It counts itself but
  // not the marker, hence the extra 2. A three-component scan has length 12, so its data begins 14
  // bytes after the marker.
  return at + 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
}

// libjpeg's warnings print nothing. A warning about metadata (an unknown
// JFIF revision) lets the picture through; a warning of corrupt data, which
// libjpeg would patch over, refuses it.
TEST(PictureIo, JpegWarningsAreSilentAndCorruptDataIsRefused) {
  const Bytes jpeg = jpeg_bytes(16, 16, false, halves(16, 16, kRed, kBlue));
  const std::uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
  Bytes revision = jpeg;
  // Finds the identifier inside the APP0 segment; the byte at index 5, just after its closing
  // zero, is the major version.
  const auto app0 = std::search(revision.begin(), revision.end(), std::begin(jfif), std::end(jfif));
  ASSERT_NE(app0, revision.end());
  app0[5] = 2;  // JFIF 2.x
  Bytes stray = jpeg;
  const std::uint8_t start_of_scan[] = {0xFF, 0xDA};
  // Two zeros before the marker belong to no segment. The expected message counts them and names
  // 0xda, the second byte of the start-of-scan marker.
  stray.insert(std::search(stray.begin(), stray.end(), std::begin(start_of_scan), std::end(start_of_scan)),
               {0x00, 0x00});
  // A scan cut after 14 bytes, with the end marker appended.
  Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan_data_at(jpeg) + 14));
  // With the end marker in place the file itself looks finished, so the fault is found in the scan
  // data and not reported as a truncated file.
  cut.insert(cut.end(), {0xFF, 0xD9});
  // A byte of the scan data changed into a marker.
  Bytes marker = jpeg;
  // Offsets are taken from the unchanged jpeg. 0xFF 0xD0 is a restart marker, which ends the
  // entropy-coded data early.
  marker[scan_data_at(jpeg) + 20] = 0xFF;
  marker[scan_data_at(jpeg) + 21] = 0xD0;

  struct Case {
    const char* what;
    // Refers to the byte vectors above instead of copying them; they outlive the table.
    const Bytes& bytes;
    const char* fault;  // null: decodes
  };
  const Case cases[] = {
      {"unknown JFIF revision", revision, nullptr},
      {"two stray bytes before the scan", stray, "a.jpg: corrupt JPEG data (2 extraneous bytes before marker 0xda)"},
      {"scan cut, end marker appended", cut, "a.jpg: corrupt JPEG data (premature end of data segment)"},
      {"a marker inside the scan", marker, "a.jpg: corrupt JPEG data ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // Capturing covers the decode call alone and has to be ended before the checks, as an early
    // return would leave stderr redirected for later tests.
    testing::internal::CaptureStderr();
    const std::optional<Picture> p = decode_picture(c.bytes.data(), c.bytes.size(), "a.jpg", error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (c.fault == nullptr) {
      EXPECT_TRUE(p) << error;
    } else {
      EXPECT_FALSE(p);
      // rfind from position 0 finds the text only at the very start, so this is a prefix test. The
      // marker case gives no more than the opening bracket, which leaves the library's wording
      // after it open.
      EXPECT_EQ(error.rfind(c.fault, 0), 0u) << error;
    }
  }
}

// A BMP of the 5 x 3 picture of bmp_colour, in one of the variants.
struct BmpVariant {
  const char* what;
  int bits;
  std::uint32_t compression;
  // Size of the info header alone, without the 14-byte file header. It also decides where the
  // masks go: inside the header when it is larger than 40 bytes, after it when it is exactly 40.
  std::uint32_t header_bytes;
  bool top_down;
  std::vector<std::uint32_t> masks;  // red, green, blue; empty: no masks in the file
};

constexpr int kBmpWidth = 5, kBmpHeight = 3;  // rows need padding at every depth but 32 bits

// Red falls at x = 0 and 3 in the top row, 1 and 4 in the middle and 2 at the bottom, so a picture
// that is flipped or mirrored differs from the reference.
std::uint32_t bmp_colour(int x, int y) { return (x + 2 * y) % 3 == 0 ? kRed : kBlue; }

// width and height go into the header, but three rows of at most five coloured pixels are stored.
// Callers use this to declare sizes that the data does not back up.
Bytes bmp_bytes(const BmpVariant& v, std::int32_t width = kBmpWidth, std::int32_t height = kBmpHeight) {
  const bool palette = v.bits <= 8;
  const bool masks_after_header = !v.masks.empty() && v.header_bytes == 40;
  // Three masks after the header take 12 bytes and the two palette entries 8. A 40-byte header
  // alone gives 54, with masks 66, with a palette 62.
  const std::uint32_t rows_at = 14 + v.header_bytes + (masks_after_header ? 12 : 0) + (palette ? 8 : 0);
  // Rounds up to a multiple of 4 bytes: five pixels at 24 bits are 120 bits, (120 + 31) / 32 * 4 =
  // 16 bytes; at 1 bit they still take 4.
  const std::uint32_t row_bytes = (width * v.bits + 31) / 32 * 4;
  Bytes b = {'B', 'M'};
  put32(b, rows_at + row_bytes * kBmpHeight);  // only kBmpHeight rows are stored
  put32(b, 0);
  put32(b, rows_at);
  put32(b, v.header_bytes);
  put32(b, static_cast<std::uint32_t>(width));
  // A negative height marks the rows as stored top row first.
  put32(b, static_cast<std::uint32_t>(v.top_down ? -height : height));
  put16(b, 1);
  put16(b, v.bits);
  // Compression, an image size of 0, the two resolutions, the number of palette colours used and
  // the number of important ones.
  for (std::uint32_t x : {v.compression, 0u, 2835u, 2835u, palette ? 2u : 0u, 0u}) put32(b, x);
  if (v.header_bytes > 40) {
    for (std::uint32_t m : v.masks) put32(b, m);
    // Zeros hold the place of the colour masks, so that the alpha mask still lands at its own
    // offset behind them.
    if (v.masks.empty()) b.resize(b.size() + 12);
    put32(b, v.bits == 32 ? 0xFF000000 : 0);  // alpha mask: the set unused bits make it opaque
    // Fills longer headers with zeros up to their declared size. For a 52-byte header it cuts
    // instead: 14 + 52 = 66 ends right after the three colour masks, so the alpha mask just
    // written is removed.
    b.resize(14 + v.header_bytes);
  } else if (masks_after_header) {
    for (std::uint32_t m : v.masks) put32(b, m);
  }
  if (palette) {
    // Palette entries are stored blue, green, red and a spare byte, which is what a 0xRRGGBB value
    // gives when written low byte first.
    put32(b, kBlue);  // index 0
    put32(b, kRed);   // index 1
  }
  std::vector<std::uint32_t> masks = v.masks;
  if (masks.empty())
    masks = v.bits == 16 ? std::vector<std::uint32_t>{0x7C00, 0x03E0, 0x001F}
                         : std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF};
  // Bits outside the masks are set, to show that they are ignored.
  const std::uint32_t unused = ~(masks[0] | masks[1] | masks[2]) & (v.bits == 16 ? 0xFFFF : 0xFFFFFFFF);
  for (int r = 0; r < kBmpHeight; ++r) {
    // Turns the order of rows in the file into a row counted from the top: in a bottom-up file,
    // stored row 0 is y = 2.
    const int y = v.top_down ? r : kBmpHeight - 1 - r;
    Bytes row(row_bytes, 0);
    // Stops at the declared width if that is smaller, since row has no room for more: a width of 0
    // gives empty rows.
    for (int x = 0; x < std::min(width, kBmpWidth); ++x) {
      const std::uint32_t c = bmp_colour(x, y);
      if (palette) {
        const int per_byte = 8 / v.bits;
        // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4 and pixel
        // 1 by 0; at 1 bit, pixel 0 goes to bit 7. Red is index 1 and blue stays 0.
        row[x / per_byte] |= static_cast<std::uint8_t>((c == kRed ? 1 : 0) << (8 - v.bits * (x % per_byte + 1)));
      } else if (v.bits == 24) {
        row[3 * x] = static_cast<std::uint8_t>(c);
        row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
      } else {
        // A channel at full strength is simply its whole mask, and all bits set must widen to 255
        // at 5, 6 or 8 bits. That is why the test picture uses only pure red and blue: one
        // reference fits all depths exactly.
        const std::uint32_t value = (c == kRed ? masks[0] : masks[2]) | unused;
        for (int k = 0; k < v.bits / 8; ++k) row[x * (v.bits / 8) + k] = static_cast<std::uint8_t>(value >> (8 * k));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// What the variants have to decode to, built from bmp_colour without going through any BMP bytes.
Picture bmp_reference() {
  std::vector<std::uint32_t> rgb;
  for (int y = 0; y < kBmpHeight; ++y)
    for (int x = 0; x < kBmpWidth; ++x) rgb.push_back(bmp_colour(x, y));
  return make_picture(kBmpWidth, kBmpHeight, rgb);
}

TEST(PictureIo, BmpVariantsDecodeToTheSamePicture) {
  // Compression 0 is BI_RGB, 3 is BI_BITFIELDS and 6 is BI_ALPHABITFIELDS. Masks are listed red
  // first, so the row with 0xFF in front has red in the lowest byte.
  const BmpVariant variants[] = {
      {"24-bit bottom-up", 24, 0, 40, false, {}},
      {"24-bit top-down", 24, 0, 40, true, {}},
      {"32-bit", 32, 0, 40, false, {}},
      {"32-bit top-down", 32, 0, 40, true, {}},
      {"32-bit bit fields after the header", 32, 3, 40, false, {0xFF0000, 0xFF00, 0xFF}},
      {"32-bit bit fields in a 124-byte header", 32, 3, 124, false, {0xFF0000, 0xFF00, 0xFF}},
      {"32-bit bit fields in a 52-byte header", 32, 3, 52, false, {0xFF0000, 0xFF00, 0xFF}},
      {"32-bit bit fields in a 56-byte header", 32, 3, 56, false, {0xFF0000, 0xFF00, 0xFF}},
      {"16-bit 5-6-5 bit fields in a 108-byte header", 16, 3, 108, false, {0xF800, 0x07E0, 0x001F}},
      {"24-bit in a 64-byte header", 24, 0, 64, false, {}},
      {"24-bit in a 108-byte header", 24, 0, 108, false, {}},
      {"24-bit in a 124-byte header, top-down", 24, 0, 124, true, {}},
      {"8-bit palette in a 124-byte header", 8, 0, 124, false, {}},
      {"32-bit alpha bit fields, opaque", 32, 6, 56, false, {0xFF0000, 0xFF00, 0xFF}},
      {"32-bit in a 108-byte header, opaque", 32, 0, 108, false, {}},
      {"32-bit bit fields, red in the low byte", 32, 3, 40, false, {0xFF, 0xFF00, 0xFF0000}},
      {"16-bit 5-5-5", 16, 0, 40, false, {}},
      {"16-bit 5-6-5 bit fields", 16, 3, 40, false, {0xF800, 0x07E0, 0x001F}},
      {"8-bit palette", 8, 0, 40, false, {}},
      {"8-bit palette top-down", 8, 0, 40, true, {}},
      {"4-bit palette", 4, 0, 40, false, {}},
      {"1-bit palette", 1, 0, 40, false, {}},
  };
  const Picture reference = bmp_reference();
  for (const BmpVariant& v : variants) {
    SCOPED_TRACE(v.what);
    const Bytes bmp = bmp_bytes(v);
    std::string error;
    const std::optional<Picture> p = decode_picture(bmp.data(), bmp.size(), "a.bmp", error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->width, kBmpWidth);
    EXPECT_EQ(p->height, kBmpHeight);
    // Exact equality, padding included, as none of these variants loses colour.
    EXPECT_EQ(p->pixels, reference.pixels);
  }
}

// Alpha in 16- and 32-bit BMPs, against what Chromium showed for these very
// files on a white page: the fourth byte is ignored with a 40-byte header
// (BI_RGB or BI_BITFIELDS), an alpha mask is used wherever the file has one
// (BI_ALPHABITFIELDS, headers of 56 bytes or more, BI_RGB at 32 bits too),
// zero alpha everywhere shows white, and a mask past the pixel's bits reads 0.
TEST(PictureIo, BmpAlphaIsCompositedOverWhiteWhenTheFileHasAnAlphaMask) {
  const std::vector<std::uint32_t> argb = {0x80000000, 0x40FF0000, 0xC00000FF, 0x00804020, 0xFF123456, 0x64804020};
  // The same pixels with the top byte left out, and below it the same pixels laid over white:
  // 0x40FF0000 has alpha 64, so its green is 191 * 255 / 255 = 191, 0xBF, while red stays 0xFF.
  const std::vector<std::uint32_t> opaque = {0x000000, 0xFF0000, 0x0000FF, 0x804020, 0x123456, 0x804020};
  const std::vector<std::uint32_t> composited = {0x7F7F7F, 0xFFBFBF, 0x3F3FFF, 0xFFFFFF, 0x123456, 0xCDB4A8};
  const std::vector<std::uint32_t> white(argb.size(), 0xFFFFFF);
  std::vector<std::uint32_t> no_alpha = argb;
  for (std::uint32_t& c : no_alpha) c &= 0xFFFFFF;
  const std::vector<std::uint32_t> rgb = {0xFF0000, 0xFF00, 0xFF}, rgba = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  // Four bits a channel. Widened to 8 bits, a digit is repeated: alpha 8 becomes 0x88 = 136, and
  // black over white at that alpha is 255 - 136 = 119, the 0x777777 expected below.
  const std::vector<std::uint32_t> rgba4 = {0x0F00, 0xF0, 0xF, 0xF000};
  struct Case {
    const char* what;
    std::uint32_t header_bytes, compression;
    int bits;
    const std::vector<std::uint32_t>& pixels;
    std::vector<std::uint32_t> masks;
    // Some cases give this list inline. Brace initialisation of an aggregate keeps such a
    // temporary alive as long as the table; giving Case a constructor would leave the reference
    // dangling.
    const std::vector<std::uint32_t>& shown;
  };
  const Case cases[] = {
      {"BI_RGB, 40-byte header", 40, 0, 32, argb, {}, opaque},
      {"BI_BITFIELDS, 40-byte header", 40, 3, 32, argb, rgb, opaque},
      {"BI_ALPHABITFIELDS, 40-byte header", 40, 6, 32, argb, rgba, composited},
      {"bit fields, 56-byte header", 56, 3, 32, argb, rgba, composited},
      {"bit fields, 108-byte header", 108, 3, 32, argb, rgba, composited},
      {"bit fields, 124-byte header", 124, 3, 32, argb, rgba, composited},
      {"BI_RGB, 108-byte header", 108, 0, 32, argb, rgba, composited},
      {"BI_RGB, 124-byte header, colour masks ignored",
       124,
       0,
       32,
       argb,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       composited},
      {"bit fields, red and blue masks swapped",
       108,
       3,
       32,
       argb,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       {0x7F7F7F, 0xBFBFFF, 0xFF3F3F, 0xFFFFFF, 0x563412, 0xA8B4CD}},
      {"alpha mask 0", 108, 3, 32, argb, rgb, opaque},
      {"BI_RGB, alpha mask 0", 108, 0, 32, argb, rgb, opaque},
      {"alpha zero everywhere", 108, 3, 32, no_alpha, rgba, white},
      {"alpha zero everywhere, 40-byte header", 40, 0, 32, no_alpha, {}, opaque},
      {"16-bit, 4-bit alpha", 124, 3, 16, argb, rgba4, {0x777777, 0xFFBBBB, 0x3333FF, 0xFFFFFF, 0x113355, 0xCFB4A7}},
      {"16-bit, alpha mask past the pixel", 108, 3, 16, argb, {0x0F00, 0xF0, 0xF, 0xFF000000}, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Builds a file of a single row, so row order plays no part here and only the treatment of
    // alpha and masks is tested.
    const Bytes bmp = test::one_row_bmp(c.header_bytes, c.compression, c.bits, c.pixels, c.masks);
    std::string error;
    const std::optional<Picture> p = decode_picture(bmp.data(), bmp.size(), "a.bmp", error);
    ASSERT_TRUE(p) << error;
    const int width = static_cast<int>(c.shown.size());
    ASSERT_EQ(p->width, width);
    EXPECT_EQ(p->pixels, make_picture(width, 1, c.shown).pixels);
  }
}

TEST(PictureIo, RefusalsNameTheFileAndTheFault) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(write_picture(dir / "whole.png", random_picture(16, 16, 7), error)) << error;
  const Bytes png = read_bytes(dir / "whole.png");
  const Bytes jpeg = jpeg_bytes(16, 16, false, halves(16, 16, kRed, kBlue));
  Bytes bad_jpeg = jpeg;
  const std::uint8_t start_of_frame[] = {0xFF, 0xC0};
  // The marker is two bytes and the segment length follows, high byte first, so index 3 is the
  // length's low byte.
  const auto sof = std::search(bad_jpeg.begin(), bad_jpeg.end(), std::begin(start_of_frame), std::end(start_of_frame));
  ASSERT_NE(sof, bad_jpeg.end());
  sof[3] = 0x7F;  // segment length that does not match its components
  const BmpVariant bmp24 = {"", 24, 0, 40, false, {}};
  const BmpVariant rle8 = {"", 8, 1, 40, false, {}};
  Bytes short_bmp = bmp_bytes(bmp24);
  // The byte removed is row padding: five 24-bit pixels take 15 of a row's 16 bytes. Data that
  // lacks only this is still refused as truncated.
  short_bmp.pop_back();

  struct Case {
    const char* name;
    std::optional<Bytes> bytes;  // nullopt: no such file
    const char* fault;
  };
  // The oversized BMPs store just three rows, yet the size must be the fault named, so it has to
  // be checked before the amount of data. 65536 x 4097, or 268,500,992 pixels, is refused although
  // neither side reaches the 70000 of the PNG case.
  const Case cases[] = {
      {"missing.png", std::nullopt, "cannot open: No such file or directory"},
      {"empty.png", Bytes{}, "empty file"},
      {"half.png", Bytes(png.begin(), png.begin() + png.size() / 2), "truncated PNG data"},
      {"wide.png", png_bytes(70000, 1, PNG_FORMAT_GRAY, Bytes(70000)), "picture too large (70000 x 1"},
      {"cut.jpg", Bytes(jpeg.begin(), jpeg.end() - 16), "truncated JPEG data"},  // in the scan data
      {"bad.jpg", bad_jpeg, "corrupt JPEG data"},
      {"huge.bmp", bmp_bytes(bmp24, 100000, 100000), "picture too large (100000 x 100000"},
      {"many.bmp", bmp_bytes(bmp24, 65536, 4097), "picture too large (65536 x 4097"},
      {"flat.bmp", bmp_bytes(bmp24, 0, 3), "invalid picture size 0 x 3"},
      {"rle.bmp", bmp_bytes(rle8), "unsupported BMP compression 1"},
      {"core.bmp", Bytes{'B', 'M', 26, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0},
       "unsupported BMP header size 12"},
      {"short.bmp", short_bmp, "truncated BMP data"},
      {"anim.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG, JPEG or BMP picture"},
      {"folder.png", std::nullopt, "cannot read: Is a directory"},
  };
  // The table has no bytes for this name, so the loop writes no file and the read meets a folder.
  fs::create_directory(dir / "folder.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    if (c.bytes) write_bytes(path, *c.bytes);
    // Cleared so that a message from the case before cannot satisfy the checks.
    error.clear();
    EXPECT_FALSE(read_picture(path, error));
    // The message has to begin with the full path; the fault is then looked for anywhere in it, as
    // some expected texts are only the first part of what is reported.
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

TEST(PictureIo, FailedWritesLeaveNothingBehind) {
  struct Case {
    const char* name;
    const char* fault;
  };
  const Case cases[] = {
      {"out.gif", "unsupported output format (use .png or .bmp)"},
      {"no-such-dir/out.png", "output folder"},  // named, and said not to exist
      {"taken.bmp", "cannot replace the file"},  // a directory is in the way
  };
  TempDir dir;
  // A folder that already bears the output name lets the write get as far as putting the file in
  // place, which is where leftovers would be most likely.
  fs::create_directory(dir / "taken.bmp");
  const Picture picture = random_picture(4, 4, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(write_picture(dir / c.name, picture, error));
    EXPECT_EQ(error.rfind((dir / c.name).string() + ": " + c.fault, 0), 0u) << error;
    // Checked after each case: the folder made above is still there, no-such-dir was not created
    // and no temporary file remains.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.bmp"});
  }
}

TEST(PictureIo, WriteReplacesAnExistingFileWhole) {
  TempDir dir;
  // The old contents are no picture and much longer than the new file, so reading the new picture
  // back shows that they were replaced from the first byte.
  write_bytes(dir / "old.png", Bytes(100000, 0xAB));
  const Picture picture = random_picture(3, 2, 9);
  std::string error;
  ASSERT_TRUE(write_picture(dir / "old.png", picture, error)) << error;
  const std::optional<Picture> back = read_picture(dir / "old.png", error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->pixels, picture.pixels);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"old.png"});
}

TEST(PictureIo, ScreensTakeAndGiveThePicture) {
  Runtime rt;
  // Screen 2 starts as a single black pixel, so loading the 5 x 3 picture has to change its size
  // as well as its contents. Screen 7 does not exist until it is loaded.
  rt.add_screen(2, 1, 1, 0x000000);
  const Picture picture = random_picture(5, 3, 3);
  for (int id : {2, 7}) {  // replacing a screen, adding one
    SCOPED_TRACE(id);
    load_into_screen(rt, id, picture);
    ASSERT_NE(rt.screen(id), nullptr);
    EXPECT_EQ(rt.screen(id)->width, 5);
    EXPECT_EQ(rt.screen(id)->height, 3);
    // Runtime counts y from the top, while the buffer in Picture starts with the bottom row.
    // Checking opposite corners shows that loading does not turn the picture upside down.
    EXPECT_EQ(rt.pixel(id, 0, 0), rgb_at(picture, 0, 0)) << "top left";
    EXPECT_EQ(rt.pixel(id, 4, 2), rgb_at(picture, 4, 2)) << "bottom right";
    // The way back must restore the buffer byte for byte, zero padding included.
    const Picture back = picture_of_screen(rt, id);
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, picture.pixels);
  }
}

}  // namespace
}  // namespace tessera::io
