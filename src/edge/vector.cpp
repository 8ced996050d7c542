// Vector rows of the edge kernels.
#include "edge/vector.hpp"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further instruction set, so it must name this
// very file and be set before that include.
#define HWY_TARGET_INCLUDE "edge/vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tessera::edge::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sums with separate Mul and Add, since a fused multiply-add would round once where the scalar
// form rounds twice, and results would differ.
int CannyRowVector(const std::uint8_t* const* rows, const filter::DerivativeKernels& k, int first, int last, double* ix,
                   double* iy, double* magnitude, double* curvature) {
  // On the scalar target the loop is absent and first is returned, which leaves the whole row to
  // the caller.
  int x = first;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<double> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const int n = static_cast<int>(hn::Lanes(d));
  const int w = k.width, e = k.radius;
  // Only whole vectors run: with first 2, last 10 and 4 lanes they start at 2 and 6, and column 10
  // is returned as not done.
  for (; x + n - 1 <= last; x += n) {
    auto sx = hn::Zero(d), sy = hn::Zero(d), sxy = hn::Zero(d), sxx = hn::Zero(d), syy = hn::Zero(d);
    for (int i = 0; i < w; ++i) {
      const std::uint8_t* row = rows[i] + x - e;
      for (int j = 0; j < w; ++j) {
        const auto v = hn::PromoteTo(d, hn::PromoteTo(di, hn::LoadU(d8, row + j)));
        const int at = i * w + j;
        sx = hn::Add(sx, hn::Mul(hn::Set(d, k.x[at]), v));
        sy = hn::Add(sy, hn::Mul(hn::Set(d, k.y[at]), v));
        sxy = hn::Add(sxy, hn::Mul(hn::Set(d, k.xy[at]), v));
        sxx = hn::Add(sxx, hn::Mul(hn::Set(d, k.xx[at]), v));
        syy = hn::Add(syy, hn::Mul(hn::Set(d, k.yy[at]), v));
      }
    }
    hn::StoreU(sx, d, ix + x);
    hn::StoreU(sy, d, iy + x);
    hn::StoreU(hn::Sqrt(hn::Add(hn::Mul(sx, sx), hn::Mul(sy, sy))), d, magnitude + x);
    // Forms sxx·sx² + 2·sxy·sx·sy + syy·sy²; the nesting fixes the rounding order, so regrouping
    // the products can change the last bits.
    const auto along =
        hn::Add(hn::Add(hn::Mul(sxx, hn::Mul(sx, sx)), hn::Mul(hn::Mul(hn::Mul(hn::Set(d, 2.0), sxy), sx), sy)),
                hn::Mul(syy, hn::Mul(sy, sy)));
    hn::StoreU(hn::Div(along, hn::Add(hn::Mul(sxx, sxx), hn::Mul(syy, syy))), d, curvature + x);
  }
#else
  (void)rows, (void)k, (void)last, (void)ix, (void)iy, (void)magnitude, (void)curvature;
#endif
  return x;
}

int SobelRowVector(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2, int width, std::int64_t gain,
                   std::uint8_t* strength) {
  // Column 0 has no left neighbour, so the row starts at 1 and strength[0] is not written.
  int x = 1;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<double> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const int n = static_cast<int>(hn::Lanes(d));
  // (m × g) >> 4 in double: m <= 1442 and g < 2^31 keep the product below
  // 2^53, exact, and the division by 16 is exact too.
  const auto g = hn::Set(d, static_cast<double>(gain));
  const auto sixteenth = hn::Set(d, 0.0625);
  const auto top = hn::Set(d, 255.0);
  auto at = [&](const std::uint8_t* p) { return hn::PromoteTo(di, hn::LoadU(d8, p)); };
  // The right-hand tap reads bytes up to x + n, which this bound keeps within width − 1. With
  // width 10 and 4 lanes, x takes 1 and 5, and 9, the border column, is returned.
  for (; x + n <= width - 1; x += n) {
    const auto a0 = at(r0 + x - 1), b0 = at(r0 + x), c0 = at(r0 + x + 1);
    const auto a1 = at(r1 + x - 1), c1 = at(r1 + x + 1);
    const auto a2 = at(r2 + x - 1), b2 = at(r2 + x), c2 = at(r2 + x + 1);
    const auto gx = hn::Sub(hn::Add(hn::Add(c0, hn::Add(c1, c1)), c2), hn::Add(hn::Add(a0, hn::Add(a1, a1)), a2));
    const auto gy = hn::Sub(hn::Add(hn::Add(a2, hn::Add(b2, b2)), c2), hn::Add(hn::Add(a0, hn::Add(b0, b0)), c0));
    const auto sq = hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy));  // at most 2 × 1020²
    const auto m = hn::Floor(hn::Sqrt(hn::PromoteTo(d, sq)));
    // The product is never negative, so Floor equals the shift: m = 100 with gain 41 gives 256.25,
    // then 256, capped to 255. The cap must precede the narrowing, since a large gain exceeds 32
    // bits.
    const auto s = hn::Min(hn::Floor(hn::Mul(hn::Mul(m, g), sixteenth)), top);
    const auto s32 = hn::DemoteTo(di, s);
    hn::StoreU(hn::DemoteTo(d8, s32), d8, strength + x);
  }
#else
  (void)r0, (void)r1, (void)r2, (void)width, (void)gain, (void)strength;
#endif
  return x;
}

}  // namespace tessera::edge::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::edge {

// The HWY_ONCE guard keeps the dispatch tables and the wrappers from being defined again on each
// inclusion for a target.
HWY_EXPORT(CannyRowVector);
HWY_EXPORT(SobelRowVector);

int canny_row_vector(const std::uint8_t* const* rows, const filter::DerivativeKernels& k, int first, int last,
                     double* ix, double* iy, double* magnitude, double* curvature) {
  return HWY_DYNAMIC_DISPATCH(CannyRowVector)(rows, k, first, last, ix, iy, magnitude, curvature);
}

int sobel_row_vector(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2, int width,
                     std::int64_t gain, std::uint8_t* strength) {
  return HWY_DYNAMIC_DISPATCH(SobelRowVector)(r0, r1, r2, width, gain, strength);
}

}  // namespace tessera::edge
#endif  // HWY_ONCE
