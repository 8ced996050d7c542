// Gray conversion rows (vectorised per instruction set, chosen at run time)
// and the two-colour ramp.
#include "mono/gray.hpp"

#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "mono/gray.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tessera::mono::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Levels of one vector of pixels, exactly as GrayOf<Mode>. The byte lanes are
// worked on as the even and odd bytes of 16-bit lanes, so no lane widening
// shuffles are needed.
//
// Mode 0: with X = 76 R + 150 G + 29 B and Y = 2 R + G + B, the weighted sum
// is 4X + Y, and (4X + Y) >> 10 = (X + (Y >> 2)) >> 8, where every term fits
// 16 bits. Mode 5: for s <= 765, s / 3 = (s × 21846) >> 16.
// Mode 7: see below.
template <int Mode, class D8>
HWY_INLINE hn::Vec<D8> levels_of(D8 d8, hn::Vec<D8> b, hn::Vec<D8> g, hn::Vec<D8> r) {
  if constexpr (Mode == 1) {
    return r;
  } else if constexpr (Mode == 2) {
    return g;
  } else if constexpr (Mode == 3) {
    return b;
  } else if constexpr (Mode == 4) {
    return hn::Max(hn::Max(r, g), b);
  } else if constexpr (Mode == 6) {
    return hn::Min(hn::Min(r, g), b);
  } else {
    const hn::Repartition<std::uint16_t, D8> d16;
    const auto low = hn::Set(d16, 0x00FF);
    const auto b16 = hn::BitCast(d16, b);
    const auto g16 = hn::BitCast(d16, g);
    const auto r16 = hn::BitCast(d16, r);
    const auto be = hn::And(b16, low), bo = hn::ShiftRight<8>(b16);
    const auto ge = hn::And(g16, low), go = hn::ShiftRight<8>(g16);
    const auto re = hn::And(r16, low), ro = hn::ShiftRight<8>(r16);
    if constexpr (Mode == 0) {
      const auto w76 = hn::Set(d16, 76), w150 = hn::Set(d16, 150), w29 = hn::Set(d16, 29);
      auto level = [&](auto rr, auto gg, auto bb) {
        const auto x = hn::Add(hn::Add(hn::Mul(rr, w76), hn::Mul(gg, w150)), hn::Mul(bb, w29));
        const auto y = hn::Add(hn::Add(hn::Add(rr, rr), gg), bb);
        return hn::ShiftRight<8>(hn::Add(x, hn::ShiftRight<2>(y)));
      };
      return hn::BitCast(d8, hn::Or(level(re, ge, be), hn::ShiftLeft<8>(level(ro, go, bo))));
    } else if constexpr (Mode == 5) {
      const auto third = hn::Set(d16, 21846);
      const auto le = hn::MulHigh(hn::Add(hn::Add(re, ge), be), third);
      const auto lo = hn::MulHigh(hn::Add(hn::Add(ro, go), bo), third);
      return hn::BitCast(d8, hn::Or(le, hn::ShiftLeft<8>(lo)));
    } else {
      static_assert(Mode == 7);
      // Over the 8-bit range the double form equals isqrt(S / 3) with
      // S = R² + G² + B², the largest k with 3k² <= S. In float,
      // sqrt((S + 0.5) / 3) lies at least 1/(12 × 256) away from every
      // integer and within 6e-5 of the computed value, so truncating it gives k.
      const hn::Repartition<std::uint32_t, D8> d32;
      const hn::Repartition<std::int32_t, D8> di32;
      const hn::Repartition<float, D8> df;
      // Squares fit 16 bits; each sum is taken from the low or the high 16
      // bits of the 32-bit lanes.
      const auto r2e = hn::BitCast(d32, hn::Mul(re, re)), r2o = hn::BitCast(d32, hn::Mul(ro, ro));
      const auto g2e = hn::BitCast(d32, hn::Mul(ge, ge)), g2o = hn::BitCast(d32, hn::Mul(go, go));
      const auto b2e = hn::BitCast(d32, hn::Mul(be, be)), b2o = hn::BitCast(d32, hn::Mul(bo, bo));
      const auto low16 = hn::Set(d32, 0xFFFF);
      auto lower = [&](auto x, auto y, auto z) {
        return hn::Add(hn::Add(hn::And(x, low16), hn::And(y, low16)), hn::And(z, low16));
      };
      auto upper = [&](auto x, auto y, auto z) {
        return hn::Add(hn::Add(hn::ShiftRight<16>(x), hn::ShiftRight<16>(y)), hn::ShiftRight<16>(z));
      };
      const auto half = hn::Set(df, 0.5f);
      const auto third = hn::Set(df, 1.0f / 3.0f);
      auto root = [&](auto s32) {
        const auto s = hn::ConvertTo(df, hn::BitCast(di32, s32));
        return hn::BitCast(d32, hn::ConvertTo(di32, hn::Sqrt(hn::Mul(hn::Add(s, half), third))));
      };
      // Byte k of a 32-bit lane: 16-bit lane parity k & 1, 16-bit half k >> 1.
      const auto l0 = root(lower(r2e, g2e, b2e));
      const auto l1 = root(lower(r2o, g2o, b2o));
      const auto l2 = root(upper(r2e, g2e, b2e));
      const auto l3 = root(upper(r2o, g2o, b2o));
      const auto packed =
          hn::Or(hn::Or(l0, hn::ShiftLeft<8>(l1)), hn::Or(hn::ShiftLeft<16>(l2), hn::ShiftLeft<24>(l3)));
      return hn::BitCast(d8, packed);
    }
  }
}

#endif  // HWY_TARGET != HWY_SCALAR

template <int Mode>
void gray_row_mode(const std::uint8_t* bgr, int width, std::uint8_t* levels) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d8;
  const int n = static_cast<int>(hn::Lanes(d8));
  for (; x + n <= width; x += n) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, bgr + 3 * static_cast<std::ptrdiff_t>(x), b, g, r);
    hn::StoreU(levels_of<Mode>(d8, b, g, r), d8, levels + x);
  }
#endif
  const GrayOf<Mode> of;
  for (; x < width; ++x) levels[x] = static_cast<std::uint8_t>(of(bgr + 3 * static_cast<std::ptrdiff_t>(x)));
}

void GrayRow(int mode, const std::uint8_t* bgr, int width, std::uint8_t* levels) {
  switch (mode) {
    case 1: return gray_row_mode<1>(bgr, width, levels);
    case 2: return gray_row_mode<2>(bgr, width, levels);
    case 3: return gray_row_mode<3>(bgr, width, levels);
    case 4: return gray_row_mode<4>(bgr, width, levels);
    case 5: return gray_row_mode<5>(bgr, width, levels);
    case 6: return gray_row_mode<6>(bgr, width, levels);
    case 7: return gray_row_mode<7>(bgr, width, levels);
    default: return gray_row_mode<0>(bgr, width, levels);
  }
}

// Pixels (v, v, v) of the levels of pixels: one pass, each vector of pixels
// read before it is written.
template <int Mode>
void gray_pixels_mode(const std::uint8_t* src, int width, std::uint8_t* dst) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d8;
  const int n = static_cast<int>(hn::Lanes(d8));
  for (; x + n <= width; x += n) {
    const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x);
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, src + at, b, g, r);
    const auto v = levels_of<Mode>(d8, b, g, r);
    hn::StoreInterleaved3(v, v, v, d8, dst + at);
  }
#endif
  const GrayOf<Mode> of;
  for (; x < width; ++x) {
    const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x);
    std::memset(dst + at, of(src + at), 3);
  }
}

void GrayPixelsRow(int mode, const std::uint8_t* src, int width, std::uint8_t* dst) {
  switch (mode) {
    case 1: return gray_pixels_mode<1>(src, width, dst);
    case 2: return gray_pixels_mode<2>(src, width, dst);
    case 3: return gray_pixels_mode<3>(src, width, dst);
    case 4: return gray_pixels_mode<4>(src, width, dst);
    case 5: return gray_pixels_mode<5>(src, width, dst);
    case 6: return gray_pixels_mode<6>(src, width, dst);
    case 7: return gray_pixels_mode<7>(src, width, dst);
    default: return gray_pixels_mode<0>(src, width, dst);
  }
}

// Ramp entries of levels, computed: for each channel, in 16-bit lanes,
// light ∓ (((256 − v) × spread) >> 8); the product is at most 256 × 255.
void PaintLevels(const RampPaint& paint_with, const std::uint8_t* levels, int width, std::uint8_t* bgr) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d8;
  const hn::Repartition<std::uint16_t, decltype(d8)> d16;
  const int n = static_cast<int>(hn::Lanes(d8));
  const auto low = hn::Set(d16, 0x00FF);
  const auto full = hn::Set(d16, 256);
  if (paint_with.identity) {
    for (; x + n <= width; x += n) {
      const auto v = hn::LoadU(d8, levels + x);
      hn::StoreInterleaved3(v, v, v, d8, bgr + 3 * static_cast<std::ptrdiff_t>(x));
    }
  }
  auto channel = [&](int c, auto ne, auto no) {
    const auto light = hn::Set(d16, paint_with.light[c]);
    const auto spread = hn::Set(d16, paint_with.spread[c]);
    const auto qe = hn::ShiftRight<8>(hn::Mul(ne, spread));
    const auto qo = hn::ShiftRight<8>(hn::Mul(no, spread));
    const auto e = paint_with.rises[c] ? hn::Sub(light, qe) : hn::Add(light, qe);
    const auto o = paint_with.rises[c] ? hn::Sub(light, qo) : hn::Add(light, qo);
    return hn::BitCast(d8, hn::Or(e, hn::ShiftLeft<8>(o)));
  };
  for (; x + n <= width; x += n) {
    const auto v16 = hn::BitCast(d16, hn::LoadU(d8, levels + x));
    const auto ne = hn::Sub(full, hn::And(v16, low));
    const auto no = hn::Sub(full, hn::ShiftRight<8>(v16));
    hn::StoreInterleaved3(channel(0, ne, no), channel(1, ne, no), channel(2, ne, no), d8,
                          bgr + 3 * static_cast<std::ptrdiff_t>(x));
  }
#endif
  for (; x < width; ++x) paint(paint_with.ramp, levels[x], bgr + 3 * static_cast<std::ptrdiff_t>(x));
}

// A 256-entry map read as sixteen 16-byte lookups: at step h the lanes whose
// level lies in 16h..16h + 15 index that block, every other lane has its top
// bit set and reads 0. The saturating lift by 0x70 sets the top bit of the
// lanes outside the block, the mask 0x8F brings the lanes inside to 0..15:
// indices 16..127 read 0 on some instruction sets (Arm, the emulated one) and
// their low 4 bits on others (x86), so none is used.
void MapLevels(const LevelMap& map, std::uint8_t* levels, int width) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d8;
  const int n = static_cast<int>(hn::Lanes(d8));
  const auto step = hn::Set(d8, 16);
  const auto lift = hn::Set(d8, 0x70);
  const auto keep = hn::Set(d8, 0x8F);
  for (; x + n <= width; x += n) {
    auto index = hn::LoadU(d8, levels + x);
    auto out = hn::Zero(d8);
    for (int h = 0; h < 256; h += 16) {
      out = hn::Or(out, hn::TableLookupBytesOr0(hn::LoadDup128(d8, map.data() + h),
                                                hn::And(hn::SaturatedAdd(index, lift), keep)));
      index = hn::Sub(index, step);
    }
    hn::StoreU(out, d8, levels + x);
  }
#endif
  for (; x < width; ++x) levels[x] = map[levels[x]];
}

}  // namespace tessera::mono::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::mono {

HWY_EXPORT(GrayRow);
HWY_EXPORT(GrayPixelsRow);
HWY_EXPORT(PaintLevels);
HWY_EXPORT(MapLevels);

void gray_row(int mode, const std::uint8_t* bgr, int width, std::uint8_t* levels) {
  HWY_DYNAMIC_DISPATCH(GrayRow)(mode, bgr, width, levels);
}

void gray_pixels_row(int mode, const std::uint8_t* src, int width, std::uint8_t* dst) {
  HWY_DYNAMIC_DISPATCH(GrayPixelsRow)(mode, src, width, dst);
}

void paint_levels(const RampPaint& ramp, const std::uint8_t* levels, int width, std::uint8_t* bgr) {
  HWY_DYNAMIC_DISPATCH(PaintLevels)(ramp, levels, width, bgr);
}

void map_levels(const LevelMap& map, std::uint8_t* levels, int width) {
  HWY_DYNAMIC_DISPATCH(MapLevels)(map, levels, width);
}

namespace {

void ramp_channel(int light, int dark, std::uint8_t* out) {
  const int delta = light - dark;
  // Signed division truncates toward zero, as the ramp's definition requires.
  for (int v = 0; v < 256; ++v) out[v] = static_cast<std::uint8_t>(light - (256 - v) * delta / 256);
}

}  // namespace

Ramp make_ramp(std::uint32_t light, std::uint32_t dark) {
  Ramp ramp;
  ramp_channel(static_cast<int>(light & 0xFF), static_cast<int>(dark & 0xFF), ramp.blue);
  ramp_channel(static_cast<int>((light >> 8) & 0xFF), static_cast<int>((dark >> 8) & 0xFF), ramp.green);
  ramp_channel(static_cast<int>((light >> 16) & 0xFF), static_cast<int>((dark >> 16) & 0xFF), ramp.red);
  return ramp;
}

RampPaint prepare_ramp(std::uint32_t light, std::uint32_t dark) {
  RampPaint p;
  p.ramp = make_ramp(light, dark);
  for (int c = 0; c < 3; ++c) {
    const int l = static_cast<int>(light >> (8 * c) & 0xFF);
    const int d = static_cast<int>(dark >> (8 * c) & 0xFF);
    p.light[c] = static_cast<std::uint8_t>(l);
    p.spread[c] = static_cast<std::uint8_t>(l >= d ? l - d : d - l);
    p.rises[c] = l >= d;
  }
  p.identity = ramp_is_identity(p.ramp);
  return p;
}

bool ramp_is_identity(const Ramp& ramp) {
  for (int v = 0; v < 256; ++v) {
    if (ramp.blue[v] != v || ramp.green[v] != v || ramp.red[v] != v) return false;
  }
  return true;
}

}  // namespace tessera::mono
#endif  // HWY_ONCE
