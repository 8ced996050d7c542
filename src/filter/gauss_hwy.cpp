// The Gaussian passes over interleaved rows (filter/gauss.hpp): Highway
// vectors across cells, and the plain per-cell form they must equal.
//
// Every cell's sum is formed as in the per-channel passes: 0, then + (w × v)
// for each tap in ascending order (a multiply, then an add: no fused form),
// divided by the window's weight sum; a window of one value gives the value.
//
// Where only the truncated quotient is stored, the vectors take it from the
// product with the reciprocal when that settles it: sc / sw lies below 256,
// so sc × fl(1 / sw) and the rounded quotient fl(sc / sw) each lie within
// 2^-43 of the exact quotient; when the product's distance to the nearest
// integer is at least 2^-30, all three have the same integer part, which is
// the stored byte. Otherwise (and for a NaN or infinite product) the vector
// divides as written, unless the lane's window is flat and stores v0 anyway.
#include "filter/gauss.hpp"

#include "host/window.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/gauss_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef TESSERA_GAUSS_CELLS
#define TESSERA_GAUSS_CELLS
namespace tessera::filter::gauss_detail {

// The taps of a run of cells: tap t (0..count − 1) of cell j is base[t × step
// + j] with weight w[t]; sw is the weight sum of every cell's window.
struct CellTaps {
  const std::uint8_t* base;
  std::ptrdiff_t step;
  const double* w;
  std::int64_t count;
  double sw;
};

// The plain form: one cell at a time.
inline double cell_mean(const CellTaps& c, std::size_t j) {
  const std::uint8_t v0 = c.base[j];
  bool flat = true;
  double sc = 0;
  for (std::int64_t t = 0; t < c.count; ++t) {
    const std::uint8_t v = c.base[t * c.step + static_cast<std::ptrdiff_t>(j)];
    flat = flat && v == v0;
    sc += c.w[t] * v;
  }
  return flat ? static_cast<double>(v0) : sc / c.sw;
}

}  // namespace tessera::filter::gauss_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessera::filter::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using gauss_detail::CellTaps;

// Cells j0..j1 − 1 of c: the truncated means into bytes (kBytes) or the means
// into doubles.
template <bool kBytes>
void Cells(const CellTaps& c, std::size_t j0, std::size_t j1, std::uint8_t* bytes, double* means) {
  const hn::ScalableTag<std::uint8_t> d8;
  const hn::ScalableTag<double> dd;
  const hn::Rebind<std::int32_t, decltype(dd)> di;
  const hn::Rebind<std::uint8_t, decltype(dd)> dq;
  const std::size_t block = hn::Lanes(d8), lanes = hn::Lanes(dd);
  HWY_ALIGN std::uint8_t flat_bytes[HWY_MAX_BYTES];
  HWY_ALIGN std::uint8_t quotients[HWY_MAX_BYTES];
  const auto sw = hn::Set(dd, c.sw);
  const auto inv = hn::Set(dd, 1.0 / c.sw);
  const auto near_low = hn::Set(dd, 0x1p-30), near_high = hn::Set(dd, 1 - 0x1p-30);
  auto to_double = [&](const std::uint8_t* p) { return hn::PromoteTo(dd, hn::PromoteTo(di, hn::LoadU(dq, p))); };
  std::size_t j = j0;
  for (; j + block <= j1; j += block) {
    // The window is flat where every tap equals tap 0.
    const auto v0 = hn::LoadU(d8, c.base + j);
    auto flat = hn::Eq(v0, v0);
    for (std::int64_t t = 1; t < c.count; ++t) flat = hn::And(flat, hn::Eq(hn::LoadU(d8, c.base + t * c.step + j), v0));
    hn::Store(hn::VecFromMask(d8, flat), d8, flat_bytes);
    for (std::size_t s = 0; s < block; s += lanes) {
      const std::uint8_t* p = c.base + j + s;
      auto sc = hn::Zero(dd);
      for (std::int64_t t = 0; t < c.count; ++t)
        sc = hn::Add(sc, hn::Mul(hn::Set(dd, c.w[t]), to_double(p + t * c.step)));
      if constexpr (kBytes) {
        const auto approx = hn::Mul(sc, inv);
        const auto whole = hn::Floor(approx);
        const auto frac = hn::Sub(approx, whole);
        // Flat lanes take v0 whatever the quotient.
        const auto is_flat = hn::Ne(to_double(flat_bytes + s), hn::Zero(dd));
        const bool settled = hn::AllTrue(dd, hn::Or(is_flat, hn::And(frac >= near_low, frac <= near_high)));
        const auto mean = settled ? whole : hn::Div(sc, sw);
        hn::Store(hn::DemoteTo(dq, hn::DemoteTo(di, mean)), dq, quotients + s);
      } else {
        const auto mean = hn::Div(sc, sw);
        const auto is_flat = hn::Ne(to_double(flat_bytes + s), hn::Zero(dd));
        hn::StoreU(hn::IfThenElse(is_flat, to_double(p), mean), dd, means + j + s);
      }
    }
    if constexpr (kBytes) hn::StoreU(hn::IfThenElse(flat, v0, hn::Load(d8, quotients)), d8, bytes + j);
  }
  for (; j < j1; ++j) {
    const double m = gauss_detail::cell_mean(c, j);
    if constexpr (kBytes)
      bytes[j] = static_cast<std::uint8_t>(m);
    else
      means[j] = m;
  }
}

void CellBytes(const CellTaps& c, std::size_t j0, std::size_t j1, std::uint8_t* out) {
  Cells<true>(c, j0, j1, out, nullptr);
}
void CellMeans(const CellTaps& c, std::size_t j0, std::size_t j1, double* out) {
  Cells<false>(c, j0, j1, nullptr, out);
}

}  // namespace tessera::filter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::filter {
namespace {

HWY_EXPORT(CellBytes);
HWY_EXPORT(CellMeans);

using gauss_detail::CellTaps;

void cell_bytes(const CellTaps& c, std::size_t j0, std::size_t j1, std::uint8_t* out) {
  if (vector_kernels()) return HWY_DYNAMIC_DISPATCH(CellBytes)(c, j0, j1, out);
  for (std::size_t j = j0; j < j1; ++j) out[j] = static_cast<std::uint8_t>(gauss_detail::cell_mean(c, j));
}
void cell_means(const CellTaps& c, std::size_t j0, std::size_t j1, double* out) {
  if (vector_kernels()) return HWY_DYNAMIC_DISPATCH(CellMeans)(c, j0, j1, out);
  for (std::size_t j = j0; j < j1; ++j) out[j] = gauss_detail::cell_mean(c, j);
}

// The vertical taps of memory row y: tap i reads row y + dir × i.
CellTaps vertical_taps(ConstPixelView src, const GaussTable& t, VerticalTaps order, const double* sums, int y) {
  const int h = src.height;
  const std::int64_t r = t.reach;
  const std::ptrdiff_t dir = order == VerticalTaps::MemoryOrder ? 1 : -1;
  const int k = order == VerticalTaps::MemoryOrder ? y : h - 1 - y;
  const std::int64_t first = -k < -r ? -r : -k;
  const std::int64_t last = h - 1 - k > r ? r : h - 1 - k;
  return {src.row(y) + dir * first * src.stride, dir * src.stride, t.centre() + first, last - first + 1, sums[k]};
}

}  // namespace

void gauss_pass_horizontal_rgb(ConstPixelView src, PixelView dst, const GaussTable& t, const double* sums) {
  const int w = src.width;
  const std::int64_t r = t.reach;
  // Columns r..w − 1 − r keep every tap: one run of cells.
  const std::int64_t run0 = r, run1 = w - 1 - r;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    auto one = [&](int x) {
      const std::int64_t first = -x < -r ? -r : -x;
      const std::int64_t last = w - 1 - x > r ? r : w - 1 - x;
      const CellTaps c{in + (x + first) * 3, 3, t.centre() + first, last - first + 1, sums[x]};
      for (std::size_t ch = 0; ch < 3; ++ch)
        out[x * 3 + static_cast<int>(ch)] = static_cast<std::uint8_t>(gauss_detail::cell_mean(c, ch));
    };
    if (run0 > run1) {
      for (int x = 0; x < w; ++x) one(x);
      continue;
    }
    for (int x = 0; x < run0; ++x) one(x);
    // Cell j of the run reads in[j − 3r + 3t] for t = 0..2r.
    const CellTaps c{in - 3 * r, 3, t.centre() - r, 2 * r + 1, sums[run0]};
    cell_bytes(c, static_cast<std::size_t>(run0) * 3, static_cast<std::size_t>(run1 + 1) * 3, out);
    for (auto x = static_cast<int>(run1 + 1); x < w; ++x) one(x);
  }
}

void gauss_pass_vertical_rgb(ConstPixelView src, PixelView dst, const GaussTable& t, VerticalTaps order,
                             const double* sums) {
  const std::size_t cells = static_cast<std::size_t>(src.width) * 3;
  for (int y = 0; y < src.height; ++y) {
    cell_bytes(vertical_taps(src, t, order, sums, y), 0, cells, dst.row(y));
  }
}

void gauss_row_vertical_rgb(ConstPixelView src, const GaussTable& t, VerticalTaps order, const double* sums, int y,
                            double* means) {
  cell_means(vertical_taps(src, t, order, sums, y), 0, static_cast<std::size_t>(src.width) * 3, means);
}

}  // namespace tessera::filter
#endif
