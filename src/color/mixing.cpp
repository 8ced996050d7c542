/*
 * Checks that three bands of the requested height fit the target picture, then merges two of them
 * into the third in place and repaints. A failed check returns before any pixel changes.
 */
#include "color/mixing.hpp"

#include "host/screen.hpp"

namespace tessera::color {

void mix_bands_blue_green(PixelView picture, int band_height) {
  for (int i = 0; i < band_height; ++i) {
    const std::uint8_t* p0 = picture.row(i);
    const std::uint8_t* p1 = picture.row(band_height + i);
    std::uint8_t* p2 = picture.row(2 * band_height + i);
    for (int x = 0; x < picture.width; ++x, p0 += 3, p1 += 3, p2 += 3) {
      p2[0] = p0[0];
      p2[1] = p1[1];
    }
  }
}

}  // namespace tessera::color

namespace tessera {

std::int32_t RGB_Color_Mixing(HostInfo* host) {
  const auto a = fetch_params<kRgbColorMixingParams>(host);
  const Frame f = filter_prologue(host, Prologue{std::nullopt, kCheckPalette, std::nullopt});
  if (f.status != kDone) return f.status;
  const std::int32_t h = a.i<"band">();
  // 3h in 64 bits: a huge h must not pass a wrapped test.
  if (3 * static_cast<std::int64_t>(h) > f.target->height) return kSizeMismatch;
  // Zero or a negative h passes the test above, so it is stopped here. After both tests 3h fits an
  // int, which the row indexes rely on.
  if (h < 1) return kSizeMismatch;
  color::mix_bands_blue_green(f.dst(), h);
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
