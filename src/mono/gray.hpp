// Gray conversion and the two-colour ramp, shared by the monochrome, edge and
// smoothing commands.
//
// A gray level is 0..255. gray_level() turns one pixel (bytes blue, green,
// red) into a level in one of eight modes; the ramp then paints a level with
// an interpolation between a dark colour (level 0) and a light colour (level
// 255), channel by channel.
//
// Loops over many pixels should not switch on the mode per pixel: with_gray()
// hands a callable a mode-specific converter (GrayOf<M>) once, so the loop
// body is compiled per mode; gray_row() is the ready-made row form.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace tessera::mono {

// Gray conversion mode from a script value: 1..7 kept, every other value 0.
inline int gray_mode(std::int32_t m) { return m >= 1 && m <= 7 ? static_cast<int>(m) : 0; }

// Level of one pixel in mode Mode (0..7):
//   0  (306 R + 601 G + 117 B) >> 10      4  max(R, G, B)
//   1  R                                  5  (R + G + B) / 3
//   2  G                                  6  min(R, G, B)
//   3  B                                  7  sqrt((R² + G² + B²) × 0.3333333333333333),
//                                            clamped to 0..255, truncated
template <int Mode>
struct GrayOf {
  static_assert(Mode >= 0 && Mode <= 7);
  int operator()(const std::uint8_t* bgr) const {
    const int b = bgr[0];
    const int g = bgr[1];
    const int r = bgr[2];
    if constexpr (Mode == 0) {
      return (306 * r + 601 * g + 117 * b) >> 10;
    } else if constexpr (Mode == 1) {
      return r;
    } else if constexpr (Mode == 2) {
      return g;
    } else if constexpr (Mode == 3) {
      return b;
    } else if constexpr (Mode == 4) {
      const int m = r > g ? r : g;
      return m > b ? m : b;
    } else if constexpr (Mode == 5) {
      return (r + g + b) / 3;
    } else if constexpr (Mode == 6) {
      const int m = r < g ? r : g;
      return m < b ? m : b;
    } else {
      // The sum is multiplied by the double constant, as the mode is defined,
      // not divided by 3.
      const double s = static_cast<double>(r * r + g * g + b * b) * 0.3333333333333333;
      double v = std::sqrt(s);
      if (v > 255.0) v = 255.0;
      return static_cast<int>(v);
    }
  }
};

// Calls f(GrayOf<mode>{}) for mode 0..7 (any other value: mode 0) and returns
// its result. The switch runs once; f's body is instantiated for each mode.
template <typename F>
decltype(auto) with_gray(int mode, F&& f) {
  switch (mode) {
    case 1: return f(GrayOf<1>{});
    case 2: return f(GrayOf<2>{});
    case 3: return f(GrayOf<3>{});
    case 4: return f(GrayOf<4>{});
    case 5: return f(GrayOf<5>{});
    case 6: return f(GrayOf<6>{});
    case 7: return f(GrayOf<7>{});
    default: return f(GrayOf<0>{});
  }
}

// Gray level 0..255 of one pixel (bytes blue, green, red) in a mode 0..7.
inline int gray_level(int mode, const std::uint8_t* bgr) {
  return with_gray(mode, [bgr](auto of) { return of(bgr); });
}

// Levels of `width` pixels starting at bgr (3 bytes each) into levels[0..width),
// vectorised; the same values as gray_level().
void gray_row(int mode, const std::uint8_t* bgr, int width, std::uint8_t* levels);

// The two-colour ramp: level 0 is the dark colour, 255 the light one.
// Per channel, with L light and D dark, entry v = L − trunc((256 − v)(L − D) / 256).
struct Ramp {
  std::uint8_t blue[256], green[256], red[256];
};
Ramp make_ramp(std::uint32_t light, std::uint32_t dark);  // colour values 0xRRGGBB

// Writes the ramp colour of `level` (0..255) into one pixel (blue, green, red).
inline void paint(const Ramp& ramp, int level, std::uint8_t* bgr) {
  bgr[0] = ramp.blue[level];
  bgr[1] = ramp.green[level];
  bgr[2] = ramp.red[level];
}

// A ramp prepared for painting rows of levels: the ramp of light and dark,
// and per channel the terms of its formula, so that vector code computes the
// entries instead of reading them.
struct RampPaint {
  Ramp ramp;
  std::uint8_t light[3];   // blue, green, red
  std::uint8_t spread[3];  // |light − dark|
  bool rises[3];           // light >= dark: entry = light − (((256 − v) × spread) >> 8), else light + ...
  bool identity = false;   // entry v is (v, v, v): light white, dark black
};
RampPaint prepare_ramp(std::uint32_t light, std::uint32_t dark);  // colour values 0xRRGGBB

// Paints width pixels at bgr from their levels: pixel x gets ramp entry
// levels[x]. Writes exactly 3 × width bytes.
void paint_levels(const RampPaint& ramp, const std::uint8_t* levels, int width, std::uint8_t* bgr);

// A map of gray levels, such as a tone curve or a quantisation.
using LevelMap = std::array<std::uint8_t, 256>;

// levels[x] = map[levels[x]] for x in 0..width.
void map_levels(const LevelMap& map, std::uint8_t* levels, int width);

// Pixels (v, v, v), v the level of the source pixel at the same position:
// the ramp from black to white in one pass. src may equal dst.
void gray_pixels_row(int mode, const std::uint8_t* src, int width, std::uint8_t* dst);

// True when the ramp maps every level v to (v, v, v): light white, dark black.
bool ramp_is_identity(const Ramp& ramp);

}  // namespace tessera::mono
