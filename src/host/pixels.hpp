// Views of a screen's pixel buffer.
//
// Layout: 3 bytes a pixel (blue, green, red); each row padded to a multiple
// of 4 bytes; the first row in memory is the bottom row of the picture.
// row(i) is memory row i (0 = bottom); row_from_top(y) is picture row y.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessera {

// Bytes from one memory row to the next: (width * 3 + 3) & ~3.
constexpr std::ptrdiff_t row_stride(std::int64_t width) {
  return static_cast<std::ptrdiff_t>((width * 3 + 3) & ~std::int64_t{3});
}

// A colour value (0xRRGGBB) from a pixel stored blue, green, red.
constexpr std::uint32_t pixel_rgb(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

constexpr void put_pixel_rgb(std::uint8_t* p, std::uint32_t rgb) {
  p[0] = static_cast<std::uint8_t>(rgb);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb >> 16);
}

template <typename Byte>
struct BasicPixelView {
  Byte* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  Byte* row(int memory_row) const { return data + static_cast<std::ptrdiff_t>(memory_row) * stride; }
  Byte* row_from_top(int y) const { return row(height - 1 - y); }
  Byte* at(int x, int memory_row) const { return row(memory_row) + static_cast<std::ptrdiff_t>(x) * 3; }
  std::size_t bytes() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
};

using PixelView = BasicPixelView<std::uint8_t>;
using ConstPixelView = BasicPixelView<const std::uint8_t>;

inline ConstPixelView as_const(PixelView v) { return {v.data, v.width, v.height, v.stride}; }

}  // namespace tessera
