#include "color/hls.hpp"

#include <algorithm>
#include <cmath>

#include "host/aliasing.hpp"
#include "host/screen.hpp"

namespace tessera::color {
namespace {

double clamp_unit(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// The channel value of a hue h in 0..360 (before the blue and red shifts bring
// it back into range).
double hue_value(double m1, double m2, double h) {
  if (h < 60.0) return m1 + (m2 - m1) * h * kOneSixtieth;
  if (h < 180.0) return m2;
  if (h < 240.0) return m1 + (m2 - m1) * (240.0 - h) * kOneSixtieth;
  return m1;
}

}  // namespace

Hls rgb_to_hls(RgbFraction c) {
  const double max = std::max(std::max(c.r, c.g), c.b);
  const double min = std::min(std::min(c.r, c.g), c.b);
  Hls out;
  out.l = (max + min) * 0.5;
  if (max == min) return out;
  const double d = max - min;
  out.s = out.l <= 0.5 ? d / (max + min) : d / (2.0 - max - min);
  const double rc = (max - c.r) / d;
  const double gc = (max - c.g) / d;
  const double bc = (max - c.b) / d;
  double h;
  if (c.r == max)
    h = bc - gc;
  else if (c.g == max)
    h = 2.0 + rc - bc;
  else
    h = 4.0 + gc - rc;
  h = h * 60.0;
  if (h < 0.0) h = h + 360.0;
  out.h = h;
  return out;
}

double reduce_hue(double h) {
  if (h >= 0.0 && h < 360.0) return h;  // fmod would return it unchanged
  double r = std::fmod(h, 360.0);
  if (r < 0.0) r = r + 360.0;
  if (r >= 360.0) r = r - 360.0;
  return r;
}

RgbFraction hls_to_rgb(Hls c) {
  const double l = clamp_unit(c.l);
  const double s = c.s > 1.0 ? 1.0 : c.s;
  if (s <= 0.0) return {l, l, l};
  const double h = reduce_hue(c.h);
  const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
  const double m1 = 2.0 * l - m2;
  double hr = h + 120.0;
  if (hr >= 360.0) hr = hr - 360.0;
  double hb = h - 120.0;
  if (hb < 0.0) hb = hb + 360.0;
  return {clamp_unit(hue_value(m1, m2, hr)), clamp_unit(hue_value(m1, m2, h)), clamp_unit(hue_value(m1, m2, hb))};
}

std::int32_t fraction_to_byte(double x) {
  const double v = x * 255.0;
  return static_cast<std::int32_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}

Rgb8 hls_percent_to_rgb(std::int32_t hue, std::int32_t lightness, std::int32_t saturation) {
  const RgbFraction c = hls_to_rgb({static_cast<double>(hue), lightness * kPercent, saturation * kPercent});
  return {fraction_to_byte(c.r), fraction_to_byte(c.g), fraction_to_byte(c.b)};
}

void hls_adjust_picture(ConstPixelView src, PixelView dst, const HlsAdjust& adjust) {
  const double saturation_factor = 1.0 + adjust.saturation * kPercent;
  const double a = adjust.lightness;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    for (int x = 0; x < src.width; ++x, s += 3, d += 3) {
      Hls c = rgb_to_hls({s[2] * kByteToFraction, s[1] * kByteToFraction, s[0] * kByteToFraction});
      c.h = c.h + adjust.hue_shift;
      c.s = c.s * saturation_factor;
      if (adjust.invert)
        c.l = 1.0 - c.l;
      else if (a > 0.0)
        c.l = c.l + (1.0 - c.l) * a * kPercent;
      else
        c.l = c.l + a * c.l * kPercent;
      const RgbFraction out = hls_to_rgb(c);
      // The channels are within 0..1 already: the truncation alone makes the byte.
      d[0] = static_cast<std::uint8_t>(out.b * 255.0);
      d[1] = static_cast<std::uint8_t>(out.g * 255.0);
      d[2] = static_cast<std::uint8_t>(out.r * 255.0);
    }
  }
}

Rgb8 hsv_to_rgb(std::int64_t hue, std::int32_t saturation, std::int32_t value) {
  std::int64_t h = hue;
  if (h < 0) h = h + 192 * ((191 - h) / 192);
  if (h >= 192) h = h - 192 * (h / 192);
  const std::int32_t s = saturation & 0xFF;
  const std::int32_t v = value & 0xFF;
  const std::int32_t f = static_cast<std::int32_t>(h % 32);
  const std::int32_t p = ((255 - s) * v * 32 + 4080) / 8160;
  const std::int32_t q = ((8160 - f * s) * v + 4080) / 8160;
  const std::int32_t t = ((8160 - (32 - f) * s) * v + 4080) / 8160;
  switch (h / 32) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

}  // namespace tessera::color

namespace tessera {

std::int32_t HLS_Control(HostInfo* host) {
  const auto a = fetch_params<kHlsControlParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  color::hls_adjust_picture(as_const(f.src()), f.dst(),
                            {a.i<"hue">(), a.i<"lightness">(), a.i<"saturation">(), a.i<"invert">() != 0});
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t HLS_to_RGB(HostInfo* host) {
  const auto a = fetch_params<kHlsToRgbParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kDone;
  // The result is a negated colour, so a refusal is "nothing done": 0.
  for (const Var* v : {&a.v<"red">(), &a.v<"green">(), &a.v<"blue">()})
    if (v->data == nullptr || !v->holds_ints(1)) return kDone;
  const color::Rgb8 c = color::hls_percent_to_rgb(a.i<"hue">(), a.clamped<"lightness">(), a.clamped<"saturation">());
  a.v<"red">().ints()[0] = c.r;
  a.v<"green">().ints()[0] = c.g;
  a.v<"blue">().ints()[0] = c.b;
  return -(c.r + 256 * c.g + 65536 * c.b);
}

std::int32_t HLS_Color(HostInfo* host) {
  const auto a = fetch_params<kHlsColorParams>(host);
  const Frame f = filter_prologue(host, Prologue{std::nullopt, 0, std::nullopt});
  if (f.status != kDone) return f.status;
  const color::Rgb8 c = color::hls_percent_to_rgb(a.i<"hue">(), a.clamped<"lightness">(), a.clamped<"saturation">());
  Screen_Set_Color(*f.target, c.r, c.g, c.b);
  return kDone;
}

std::int32_t HSV_Color(HostInfo* host) {
  const auto a = fetch_params<kHsvColorParams>(host);
  const Frame f = filter_prologue(host, Prologue{std::nullopt, 0, std::nullopt});
  if (f.status != kDone) return f.status;
  const color::Rgb8 c = color::hsv_to_rgb(a.i<"hue">(), a.i<"saturation">(), a.i<"value">());
  Screen_Set_Color(*f.target, c.r, c.g, c.b);
  return kDone;
}

}  // namespace tessera
