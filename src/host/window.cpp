// The 32-bit square-window sums: column steps and the weighted-centre mean
// of a run, as Highway vectors across cells and as plain loops.
#include "host/window.hpp"

#include <atomic>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "host/window.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef TESSERA_WINDOW_DIVISOR
#define TESSERA_WINDOW_DIVISOR
namespace tessera::window_detail {

// floor(N / d) as (N × m) >> s for every N < 2^31: with l = floor(log2 d),
// s = 32 + l and m = ceil(2^s / d) < 2^32, the error e = m d − 2^s < d gives
// N m / 2^s = N / d + N e / (d 2^s) with N e < 2^31 d <= 2^s, so the excess
// stays below 1 / d and never reaches the next integer. A power of two d =
// 2^l takes m = 2^31, s = 31 + l (a plain shift).
struct Reciprocal {
  std::uint64_t m = 1;
  int s = 0;
};
inline Reciprocal reciprocal(std::uint32_t d) {
  int l = 0;
  while ((std::uint32_t{2} << l) <= d && l < 31) ++l;
  if ((d & (d - 1)) == 0) return {std::uint64_t{1} << 31, 31 + l};
  const int s = 32 + l;
  return {((std::uint64_t{1} << s) + d - 1) / d, s};
}

}  // namespace tessera::window_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessera::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// col[j] += in[j] − out[j] (either may be null) for j < n.
template <bool kIn, bool kOut>
void StepCells(std::uint32_t* HWY_RESTRICT col, const std::uint8_t* HWY_RESTRICT in,
               const std::uint8_t* HWY_RESTRICT out, std::size_t n) {
  const hn::ScalableTag<std::uint32_t> d;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    auto v = hn::LoadU(d, col + j);
    if constexpr (kIn) v = hn::Add(v, hn::PromoteTo(d, hn::LoadU(d8, in + j)));
    if constexpr (kOut) v = hn::Sub(v, hn::PromoteTo(d, hn::LoadU(d8, out + j)));
    hn::StoreU(v, d, col + j);
  }
  for (; j < n; ++j) {
    if constexpr (kIn) col[j] += in[j];
    if constexpr (kOut) col[j] -= out[j];
  }
}

void StepColumns(std::uint32_t* col, const std::uint8_t* in, const std::uint8_t* out, std::size_t n) {
  if (in != nullptr && out != nullptr)
    StepCells<true, true>(col, in, out, n);
  else if (in != nullptr)
    StepCells<true, false>(col, in, nullptr, n);
  else if (out != nullptr)
    StepCells<false, true>(col, nullptr, out, n);
}

#if HWY_TARGET != HWY_SCALAR
// Each 32-bit lane of n divided through the reciprocal (m, s): the even and
// the odd lanes as 64-bit products, each quotient below 256.
template <class D, class V>
HWY_INLINE V DivideLanes(D d, V n, V m, int s) {
  const hn::Repartition<std::uint64_t, D> d64;
  const auto even = hn::ShiftRightSame(hn::MulEven(n, m), s);
  const auto odd = hn::ShiftRightSame(hn::MulEven(hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(d64, n))), m), s);
  return hn::Or(hn::BitCast(d, even), hn::BitCast(d, hn::ShiftLeft<32>(odd)));
}
#endif

void MeanRun(const std::uint32_t* HWY_RESTRICT pre, const std::uint8_t* HWY_RESTRICT centre,
             std::uint8_t* HWY_RESTRICT out, std::size_t j0, std::size_t j1, std::ptrdiff_t ahead,
             std::ptrdiff_t behind, std::uint32_t k, std::uint32_t div) {
  const window_detail::Reciprocal rc = window_detail::reciprocal(div);
  std::size_t j = j0;
#if HWY_TARGET != HWY_SCALAR  // pairs of 32-bit lanes as 64-bit lanes
  const hn::ScalableTag<std::uint32_t> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const std::size_t lanes = hn::Lanes(d);
  const auto m = hn::Set(d, static_cast<std::uint32_t>(rc.m));
  const auto kv = hn::Set(d, k);
  for (; j + lanes <= j1; j += lanes) {
    auto n = hn::Sub(hn::LoadU(d, pre + j + ahead), hn::LoadU(d, pre + j - behind));
    n = hn::Add(n, hn::Mul(kv, hn::PromoteTo(d, hn::LoadU(d8, centre + j))));
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, DivideLanes(d, n, m, rc.s))), d8, out + j);
  }
#endif
  for (; j < j1; ++j) {
    const std::uint64_t n = pre[j + ahead] - pre[j - behind] + k * centre[j];
    out[j] = static_cast<std::uint8_t>((n * rc.m) >> rc.s);
  }
}

void DivideRun(const std::uint32_t* HWY_RESTRICT sums, std::uint8_t* HWY_RESTRICT out, std::size_t n,
               std::uint32_t div) {
  const window_detail::Reciprocal rc = window_detail::reciprocal(div);
  std::size_t j = 0;
#if HWY_TARGET != HWY_SCALAR  // pairs of 32-bit lanes as 64-bit lanes
  const hn::ScalableTag<std::uint32_t> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const std::size_t lanes = hn::Lanes(d);
  const auto m = hn::Set(d, static_cast<std::uint32_t>(rc.m));
  for (; j + lanes <= n; j += lanes) {
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, DivideLanes(d, hn::LoadU(d, sums + j), m, rc.s))), d8, out + j);
  }
#endif
  for (; j < n; ++j) out[j] = static_cast<std::uint8_t>((std::uint64_t{sums[j]} * rc.m) >> rc.s);
}

}  // namespace tessera::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera {
namespace {

std::atomic<bool> g_vector{true};

HWY_EXPORT(StepColumns);
HWY_EXPORT(MeanRun);
HWY_EXPORT(DivideRun);

void step_columns(std::uint32_t* col, const std::uint8_t* in, const std::uint8_t* out, std::size_t n) {
  if (g_vector.load(std::memory_order_relaxed)) return HWY_DYNAMIC_DISPATCH(StepColumns)(col, in, out, n);
  for (std::size_t j = 0; j < n; ++j) {
    if (in != nullptr) col[j] += in[j];
    if (out != nullptr) col[j] -= out[j];
  }
}

}  // namespace

void set_vector_kernels(bool on) { g_vector.store(on, std::memory_order_relaxed); }
bool vector_kernels() { return g_vector.load(std::memory_order_relaxed); }

void window_columns_first(CellRows rows, std::int64_t r, std::uint32_t* col) {
  std::fill(col, col + rows.cells, 0u);
  for (int y = 0, end = clipped_span(0, r, rows.height).last; y <= end; ++y)
    step_columns(col, rows.row(y), nullptr, rows.cells);
}

void window_columns_at(CellRows rows, std::int64_t r, int y, std::uint32_t* col) {
  std::fill(col, col + rows.cells, 0u);
  const ClippedSpan span = clipped_span(y, r, rows.height);
  for (int i = span.first; i <= span.last; ++i) step_columns(col, rows.row(i), nullptr, rows.cells);
}

void window_columns_next(CellRows rows, std::int64_t r, int y, std::uint32_t* col) {
  const std::int64_t in = y + r, out = y - r - 1;
  step_columns(col, in < rows.height ? rows.row(static_cast<int>(in)) : nullptr,
               out >= 0 ? rows.row(static_cast<int>(out)) : nullptr, rows.cells);
}

void window_row_prefix(const std::uint32_t* col, int width, int channels, std::uint32_t* pre) {
  if (width <= 0) return;
  if (channels == 1) {
    std::uint32_t s = 0;
    for (int x = 0; x < width; ++x) pre[x] = s += col[x];
    return;
  }
  std::uint32_t s0 = 0, s1 = 0, s2 = 0;
  for (std::ptrdiff_t j = 0, n = std::ptrdiff_t{width} * 3; j < n; j += 3) {
    pre[j] = s0 += col[j];
    pre[j + 1] = s1 += col[j + 1];
    pre[j + 2] = s2 += col[j + 2];
  }
}

void window_mean_run(const std::uint32_t* pre, const std::uint8_t* centre, std::uint8_t* out, std::size_t j0,
                     std::size_t j1, std::ptrdiff_t ahead, std::ptrdiff_t behind, std::uint32_t k, std::uint32_t d) {
  if (g_vector.load(std::memory_order_relaxed))
    return HWY_DYNAMIC_DISPATCH(MeanRun)(pre, centre, out, j0, j1, ahead, behind, k, d);
  for (std::size_t j = j0; j < j1; ++j)
    out[j] = static_cast<std::uint8_t>((pre[j + ahead] - pre[j - behind] + k * centre[j]) / d);
}

void window_divide_run(const std::uint32_t* sums, std::uint8_t* out, std::size_t n, std::uint32_t d) {
  if (g_vector.load(std::memory_order_relaxed)) return HWY_DYNAMIC_DISPATCH(DivideRun)(sums, out, n, d);
  for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<std::uint8_t>(sums[j] / d);
}

}  // namespace tessera
#endif
