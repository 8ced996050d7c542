// HLS and HSV colour models: the two HLS conversions shared by the HLS
// commands, the whole-picture HLS adjustment, and the integer HSV conversion.
//
// All HLS arithmetic is double precision, in the order written here. A channel
// byte p becomes the fraction p * 0.00392156862745098 (a multiplication, not a
// division by 255); a fraction x becomes a byte by truncating x * 255.0.
#pragma once

#include <cstdint>
#include <limits>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::color {

// One colour as fractions: r, g, b in 0..1.
struct RgbFraction {
  double r = 0, g = 0, b = 0;
};

// One colour in HLS: hue in degrees, lightness and saturation as fractions.
struct Hls {
  double h = 0, l = 0, s = 0;
};

// One colour as bytes.
struct Rgb8 {
  std::int32_t r = 0, g = 0, b = 0;
};

inline constexpr double kByteToFraction = 0.00392156862745098;
inline constexpr double kOneSixtieth = 0.016666666666666666;
inline constexpr double kPercent = 0.01;

// RGB to HLS. L = (max + min) * 0.5; a gray (max == min) has H = S = 0.
// S = d / (max + min) for L <= 0.5, else d / (2 - max - min). The hue comes
// from the channel that is the largest, red tested first, then green; it is
// scaled by 60 and brought above 0 by adding 360 once when negative.
Hls rgb_to_hls(RgbFraction c);

// Brings a hue into 0 <= h < 360: fmod by 360, then 360 added to a negative
// remainder and taken off again when that rounds up to 360. Gives the bits of
// adding or subtracting 360 one step at a time, for any |h| below 2^55.
double reduce_hue(double h);

// HLS to RGB. L is clamped to 0..1 and S above 1 becomes 1; S <= 0 gives the
// gray L. Otherwise m2 = L * (1 + S) for L <= 0.5, else L + S - L * S;
// m1 = 2L - m2; each channel is the piecewise-linear value of its shifted hue
// (red H + 120, green H, blue H - 120), clamped to 0..1.
RgbFraction hls_to_rgb(Hls c);

// A fraction as a byte: x * 255.0 clamped to 0..255, truncated toward zero.
std::int32_t fraction_to_byte(double x);

// The script form: hue in degrees, lightness and saturation in percent (each
// multiplied by 0.01), converted and turned into clamped bytes.
Rgb8 hls_percent_to_rgb(std::int32_t hue, std::int32_t lightness, std::int32_t saturation);

// The adjustment of every pixel by HLS_Control.
struct HlsAdjust {
  std::int32_t hue_shift = 0;   // degrees added to the hue
  std::int32_t lightness = 0;   // percent: > 0 towards 1, <= 0 towards 0
  std::int32_t saturation = 0;  // percent: S *= 1 + saturation * 0.01
  bool invert = false;          // L = 1 - L; lightness is then ignored
};

// Reads every pixel of src in memory order, converts it to HLS, adjusts it
// and writes trunc(x * 255.0) of each converted channel to the same position
// of dst. src and dst have the same size; they may be the same buffer (each
// pixel is read before it is written). Row padding is neither read nor written.
// A vector of pixels at a time, with the same bytes as the straightforward
// form below.
void hls_adjust_picture(ConstPixelView src, PixelView dst, const HlsAdjust& adjust);

// The straightforward form: hls_adjust_pixels_scalar on every row, one pixel
// at a time (count pixels of 3 bytes from src to dst).
void hls_adjust_picture_scalar(ConstPixelView src, PixelView dst, const HlsAdjust& adjust);
void hls_adjust_pixels_scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const HlsAdjust& adjust);

// HSV to RGB in integers: hue in 64 bits wrapped to 0..191 (the mathematical
// value mod 192), the low bytes of saturation and value, six sectors of 32
// steps, each channel rounded to nearest through + 4080 and division by 8160.
Rgb8 hsv_to_rgb(std::int64_t hue, std::int32_t saturation, std::int32_t value);

}  // namespace tessera::color

namespace tessera {

// The HLS colour rows HLS_to_RGB and HLS_Color share. The clamps are those
// of the conversion (hls_to_rgb): percent 100 is the fraction 1 exactly.
inline constexpr ParamDesc kHlsHueParam{Fetch::IntOr, Role::Amount, 0, "hue", "hue in degrees; any value"};
inline constexpr ParamDesc kHlsLightnessParam{
    Fetch::IntOr, Role::Amount, 0, "lightness", "lightness in percent; clamped to 0..100", Range{0, 100}};
inline constexpr ParamDesc kHlsSaturationParam{Fetch::IntOr,
                                               Role::Amount,
                                               0,
                                               "saturation",
                                               "saturation in percent; above 100 acts as 100; 0 or less: gray",
                                               Range{std::numeric_limits<std::int32_t>::min(), 100}};

inline constexpr ParamDesc kHlsControlParams[] = {
    kSourceParam,
    {Fetch::IntOr, Role::Amount, 0, "hue", "hue shift in degrees, added to every hue; any value"},
    {Fetch::IntOr, Role::Amount, 0, "lightness",
     "lightness change in percent: positive moves towards white, negative towards black; -100..100"},
    {Fetch::IntOr, Role::Amount, 0, "saturation",
     "saturation change in percent (S times 1 + value / 100); -100 or below: gray"},
    {Fetch::IntOr, Role::Option, 0, "invert",
     "non-zero replaces the lightness L by 1 - L and ignores the lightness change"},
};

inline constexpr ParamDesc kHlsToRgbParams[] = {
    kHlsHueParam,
    kHlsLightnessParam,
    kHlsSaturationParam,
    {Fetch::Variable, Role::MapOutput, 0, "red", "integer variable whose first element receives red (0..255)"},
    {Fetch::Variable, Role::MapOutput, 0, "green", "integer variable whose first element receives green (0..255)"},
    {Fetch::Variable, Role::MapOutput, 0, "blue", "integer variable whose first element receives blue (0..255)"},
};

inline constexpr ParamDesc kHlsColorParams[] = {
    kHlsHueParam,
    kHlsLightnessParam,
    kHlsSaturationParam,
};

inline constexpr ParamDesc kHsvColorParams[] = {
    {Fetch::IntOr, Role::Amount, 0, "hue", "hue 0..191 (six sectors of 32); any value, wrapped modulo 192"},
    {Fetch::IntOr, Role::Amount, 0, "saturation", "saturation 0..255; only the low 8 bits are used"},
    {Fetch::IntOr, Role::Amount, 0, "value", "value 0..255; only the low 8 bits are used"},
};

// Adjusts hue, saturation and lightness of the source into the active screen.
std::int32_t HLS_Control(HostInfo* host);
// Converts one HLS colour; stores red, green, blue and returns the negated packed colour.
std::int32_t HLS_to_RGB(HostInfo* host);
// Makes one HLS colour the active screen's current colour.
std::int32_t HLS_Color(HostInfo* host);
// Makes one HSV colour the active screen's current colour.
std::int32_t HSV_Color(HostInfo* host);

}  // namespace tessera
