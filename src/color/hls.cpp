#include "color/hls.hpp"

#include <algorithm>
#include <cmath>

#include "host/aliasing.hpp"
#include "host/parallel.hpp"
#include "host/screen.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/hls.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// HLS_Control a vector of pixels at a time: every rounding of the scalar form
// (hls_adjust_pixels_scalar) in its order, on each lane, with both sides of a
// branch computed and the lane's side selected, so every byte is the same.
// Steps whose results are known (a quotient of 0 or 1, the whole turns of the
// hue) are not computed again.
HWY_BEFORE_NAMESPACE();
namespace tessera::color::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Which of the three lightness changes a call makes.
enum class LightnessRule { Invert, Lighten, Darken };

// What one call adds to every pixel, worked out once. The hue after the shift,
// x = h + shift with h in 0..360, lies in [shift, shift + 360], so its whole
// number of turns floor(x / 360) is one of two values: the ones of shift and
// of shift + 360.
struct LaneAdjust {
  double shift = 0;       // hue shift
  double factor = 1;      // saturation factor 1 + saturation * 0.01
  double lightness = 0;   // lightness change a
  double turns_low = 0;   // 360 * floor(shift / 360)
  double turns_high = 0;  // turns_low + 360
};

LaneAdjust lane_adjust(const HlsAdjust& adjust) {
  LaneAdjust k;
  k.shift = adjust.hue_shift;
  k.factor = 1.0 + adjust.saturation * kPercent;
  k.lightness = adjust.lightness;
  std::int64_t turns = adjust.hue_shift / 360;
  if (adjust.hue_shift % 360 < 0) turns = turns - 1;
  k.turns_low = 360.0 * static_cast<double>(turns);
  k.turns_high = k.turns_low + 360.0;
  return k;
}

// One channel's value of its hue hh in 0..360, clamped to 0..1: the rise
// m1 + (m2 - m1) * hh * k below 60, m2 up to 180, the fall
// m1 + (m2 - m1) * (240 - hh) * k up to 240, m1 from there. The rise and the
// fall are one ramp of the argument hh or 240 - hh; low and high are m1 and m2
// clamped.
template <class D>
HWY_INLINE hn::Vec<D> hue_value_lanes(D d, hn::Vec<D> m1, hn::Vec<D> rise, hn::Vec<D> low, hn::Vec<D> high,
                                      hn::Vec<D> hh) {
  const auto below60 = hn::Lt(hh, hn::Set(d, 60.0));
  const auto arg = hn::IfThenElse(below60, hh, hn::Sub(hn::Set(d, 240.0), hh));
  const auto ramp = hn::Add(m1, hn::Mul(hn::Mul(rise, arg), hn::Set(d, kOneSixtieth)));
  const auto ramp_clamped = hn::Min(hn::Max(ramp, hn::Zero(d)), hn::Set(d, 1.0));
  const auto on_ramp = hn::Or(below60, hn::Ge(hh, hn::Set(d, 180.0)));
  return hn::IfThenElse(hn::Lt(hh, hn::Set(d, 240.0)), hn::IfThenElse(on_ramp, ramp_clamped, high), low);
}

// One vector of pixels: the channel fractions in, the adjusted fractions out.
//
// The same roundings as the scalar form, with less work:
// - Of the quotients (max - c) / delta of the three channels c, the largest
//   channel's is 0 and the smallest's delta / delta = 1; only the middle
//   one's, t = (max - med) / delta, is divided. Where channels tie, t is that
//   0 or 1 as well.
// - The hue's three cases are one, base + p - q: red largest, base 0 with p
//   and q blue's and green's quotients; green largest, 2 with red's and
//   blue's; otherwise 4 with green's and red's. One of p and q is the
//   smallest channel's 1, the other t.
// - The hue is reduced by the whole turns of its half of the range: exact, or
//   the one rounding of adding 360 to a negative remainder, as fmod and the
//   scalar form's step give.
// - Clamps are Min and Max, which agree with the scalar form's comparisons on
//   all values but NaN and -0; no lane whose result is kept has either there.
template <LightnessRule kRule, class D>
HWY_INLINE void adjust_lanes(D d, const LaneAdjust& k, hn::Vec<D>& r, hn::Vec<D>& g, hn::Vec<D>& b) {
  using V = hn::Vec<D>;
  const V zero = hn::Zero(d);
  const V half = hn::Set(d, 0.5);
  const V one = hn::Set(d, 1.0);
  const V two = hn::Set(d, 2.0);
  const V k360 = hn::Set(d, 360.0);
  const V k120 = hn::Set(d, 120.0);

  // RGB to HLS.
  const V max = hn::Max(hn::Max(r, g), b);
  const V min = hn::Min(hn::Min(r, g), b);
  const V med = hn::Max(hn::Min(r, g), hn::Min(hn::Max(r, g), b));
  const V sum = hn::Add(max, min);
  V l = hn::Mul(sum, half);
  const auto gray = hn::Eq(max, min);
  const V delta = hn::Sub(max, min);
  V s = hn::Div(delta, hn::IfThenElse(hn::Le(l, half), sum, hn::Sub(hn::Sub(two, max), min)));
  const V t = hn::Div(hn::Sub(max, med), delta);
  const auto red_max = hn::Eq(r, max);
  const auto green_max = hn::AndNot(red_max, hn::Eq(g, max));
  const V first = hn::IfThenElse(red_max, b, hn::IfThenElse(green_max, r, g));
  const V base = hn::IfThenElse(red_max, zero, hn::IfThenElse(green_max, two, hn::Set(d, 4.0)));
  const auto first_min = hn::Eq(first, min);
  V h = hn::Sub(hn::Add(base, hn::IfThenElse(first_min, one, t)), hn::IfThenElse(first_min, t, one));
  h = hn::Mul(h, hn::Set(d, 60.0));
  h = hn::IfThenElse(hn::Lt(h, zero), hn::Add(h, k360), h);

  // The adjustment. A gray (max == min) divides 0 by 0 for its hue, and
  // black for its saturation too; the scalar form gives it saturation 0,
  // which stays at most 0 whatever the factor, so it is kept gray by its
  // own mask.
  h = hn::Add(h, hn::Set(d, k.shift));
  s = hn::Mul(s, hn::Set(d, k.factor));
  const V percent = hn::Set(d, kPercent);
  if constexpr (kRule == LightnessRule::Invert)
    l = hn::Sub(one, l);
  else if constexpr (kRule == LightnessRule::Lighten)
    l = hn::Add(l, hn::Mul(hn::Mul(hn::Sub(one, l), hn::Set(d, k.lightness)), percent));
  else
    l = hn::Add(l, hn::Mul(hn::Mul(hn::Set(d, k.lightness), l), percent));

  // HLS to RGB.
  l = hn::Min(hn::Max(l, zero), one);
  s = hn::Min(s, one);
  const auto grayed = hn::Or(gray, hn::Le(s, zero));
  const V turns_high = hn::Set(d, k.turns_high);
  h = hn::Sub(h, hn::IfThenElse(hn::Ge(h, turns_high), turns_high, hn::Set(d, k.turns_low)));
  h = hn::IfThenElse(hn::Ge(h, k360), hn::Sub(h, k360), h);
  const V m2 = hn::IfThenElse(hn::Le(l, half), hn::Mul(l, hn::Add(one, s)), hn::Sub(hn::Add(l, s), hn::Mul(l, s)));
  const V m1 = hn::Sub(hn::Mul(two, l), m2);
  const V rise = hn::Sub(m2, m1);
  const V low = hn::Min(hn::Max(m1, zero), one);
  const V high = hn::Min(hn::Max(m2, zero), one);
  V hr = hn::Add(h, k120);
  hr = hn::IfThenElse(hn::Ge(hr, k360), hn::Sub(hr, k360), hr);
  V hb = hn::Sub(h, k120);
  hb = hn::IfThenElse(hn::Lt(hb, zero), hn::Add(hb, k360), hb);
  r = hn::IfThenElse(grayed, l, hue_value_lanes(d, m1, rise, low, high, hr));
  g = hn::IfThenElse(grayed, l, hue_value_lanes(d, m1, rise, low, high, h));
  b = hn::IfThenElse(grayed, l, hue_value_lanes(d, m1, rise, low, high, hb));
}

// The vectors of one row with one lightness rule; returns the pixels done.
//
// The bytes of a vector of pixels: deinterleaved, widened to 32-bit integers
// and to double (exact), then scaled as the scalar form does; the results,
// within 0..1, scaled and truncated back the same way.
template <LightnessRule kRule>
int adjust_row_vectors(const std::uint8_t* src, std::uint8_t* dst, int width, const LaneAdjust& k) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const int n = static_cast<int>(hn::Lanes(d));
  const auto to_fraction = hn::Set(d, kByteToFraction);
  const auto k255 = hn::Set(d, 255.0);
  const auto fraction = [&](hn::Vec<decltype(d8)> v) {
    return hn::Mul(hn::PromoteTo(d, hn::PromoteTo(di, v)), to_fraction);
  };
  const auto byte = [&](hn::Vec<decltype(d)> v) { return hn::DemoteTo(d8, hn::DemoteTo(di, hn::Mul(v, k255))); };
  // Four vectors' loads, then their adjustments, then their stores: the four
  // long chains of dependent steps are independent, and grouped so the core
  // overlaps them (a vector at a time leaves it waiting on one chain).
  constexpr int kGroup = 4;
  int x = 0;
  for (; x + kGroup * n <= width; x += kGroup * n) {
    hn::Vec<decltype(d)> vr[kGroup], vg[kGroup], vb[kGroup];
    for (int u = 0; u < kGroup; ++u) {
      hn::Vec<decltype(d8)> b8, g8, r8;
      hn::LoadInterleaved3(d8, src + 3 * static_cast<std::ptrdiff_t>(x + u * n), b8, g8, r8);
      vr[u] = fraction(r8);
      vg[u] = fraction(g8);
      vb[u] = fraction(b8);
    }
    for (int u = 0; u < kGroup; ++u) adjust_lanes<kRule>(d, k, vr[u], vg[u], vb[u]);
    for (int u = 0; u < kGroup; ++u)
      hn::StoreInterleaved3(byte(vb[u]), byte(vg[u]), byte(vr[u]), d8,
                            dst + 3 * static_cast<std::ptrdiff_t>(x + u * n));
  }
  for (; x + n <= width; x += n) {
    hn::Vec<decltype(d8)> b8, g8, r8;
    hn::LoadInterleaved3(d8, src + 3 * static_cast<std::ptrdiff_t>(x), b8, g8, r8);
    auto vr = fraction(r8), vg = fraction(g8), vb = fraction(b8);
    adjust_lanes<kRule>(d, k, vr, vg, vb);
    hn::StoreInterleaved3(byte(vb), byte(vg), byte(vr), d8, dst + 3 * static_cast<std::ptrdiff_t>(x));
  }
  return x;
}
#endif  // HWY_TARGET != HWY_SCALAR

void AdjustRow(const std::uint8_t* src, std::uint8_t* dst, int width, const HlsAdjust& adjust) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const LaneAdjust k = lane_adjust(adjust);
  if (adjust.invert)
    x = adjust_row_vectors<LightnessRule::Invert>(src, dst, width, k);
  else if (adjust.lightness > 0)
    x = adjust_row_vectors<LightnessRule::Lighten>(src, dst, width, k);
  else
    x = adjust_row_vectors<LightnessRule::Darken>(src, dst, width, k);
#endif
  const std::ptrdiff_t done = 3 * static_cast<std::ptrdiff_t>(x);
  hls_adjust_pixels_scalar(src + done, dst + done, width - x, adjust);
}

}  // namespace tessera::color::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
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

void hls_adjust_pixels_scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const HlsAdjust& adjust) {
  const double saturation_factor = 1.0 + adjust.saturation * kPercent;
  const double a = adjust.lightness;
  const std::uint8_t* s = src;
  std::uint8_t* d = dst;
  for (int x = 0; x < count; ++x, s += 3, d += 3) {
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

void hls_adjust_picture_scalar(ConstPixelView src, PixelView dst, const HlsAdjust& adjust) {
  for (int y = 0; y < src.height; ++y) hls_adjust_pixels_scalar(src.row(y), dst.row(y), src.width, adjust);
}

HWY_EXPORT(AdjustRow);

void hls_adjust_picture(ConstPixelView src, PixelView dst, const HlsAdjust& adjust) {
  // Each pixel is read and written alone: the rows are split among the workers.
  const auto adjust_row = HWY_DYNAMIC_DISPATCH(AdjustRow);
  for_row_ranges(src.height, src.width, [&](int first, int last) {
    for (int y = first; y < last; ++y) adjust_row(src.row(y), dst.row(y), src.width, adjust);
  });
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

#endif  // HWY_ONCE
