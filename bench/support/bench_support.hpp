// Pictures for the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pixels.hpp"

namespace tessera::bench {

// A picture in screen-buffer layout that owns its bytes.
struct OwnedPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  PixelView view() { return {bytes.data(), width, height, row_stride(width)}; }
  ConstPixelView cview() const { return {bytes.data(), width, height, row_stride(width)}; }
};

// The colour map (column-major, row 0 on top) of photo_like(width, height),
// reduced by colour mode `mode` as Get_Color leaves it, or with its exact
// colours for mode 0.
std::vector<std::int32_t> photo_colour_map(int width, int height, int mode);

// A photo-like picture: smooth gradients with fine grain, quantised a little
// so that short runs of equal colours occur as in reduced photographs.
OwnedPicture photo_like(int width, int height, std::uint32_t seed = 1);

}  // namespace tessera::bench

#if TESSERA_HAVE_OPENCV
#include <opencv2/core.hpp>

namespace tessera::bench {
// The same picture as an OpenCV matrix (8-bit, 3 channels, B G R), one
// thread: peers are measured on one core like our commands.
cv::Mat as_mat(const OwnedPicture& p);
}  // namespace tessera::bench
#endif
