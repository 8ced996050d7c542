// The error-diffusion engine: one walk over the kernels of dither_tables.hpp,
// shared by two-tone error diffusion (Mono_Error_Diffusion), the 16-level gray
// picture (Mono_Grayscale_16) and the colour modes (color/modes.hpp), which
// differ only in how a value and its diffused error become an output and an
// error (the quantiser).
//
// Error rows: a kernel with R rows and sideways reach m keeps R rows of
// W + 2m accumulators for one channel; row 0 belongs to the row being
// processed, row k to the k-th row processed after it, and column x is cell
// m + x of its row (the m cells at each end take error that leaves the picture
// and are never read). For each pixel, left to right:
//   a = the pixel's accumulator >> log2(divisor) (Shift), / divisor truncating
//       toward zero (Divide), or as it stands (Carry);
//   the quantiser takes a (with the pixel's value, which it reads itself) and
//   returns the error e;
//   e x weight is added to the accumulator of each tap (a Carry replaces it),
//   in 32-bit arithmetic that wraps; on the last row of a picture only the
//   taps of row 0 are made, the others would never be read.
// After each row the rows move up by one and the old row 0, cleared, becomes
// the last (advance_diffusion_rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "mono/dither_tables.hpp"

namespace tessera::mono {

// How a command spreads the error of a reduction: script value 1 ordered
// dither, 2 error diffusion, any other value plain.
enum class Spread : std::uint8_t { Plain, Ordered, Diffusion };

constexpr Spread spread_of(std::int32_t method) {
  return method == 1 ? Spread::Ordered : method == 2 ? Spread::Diffusion : Spread::Plain;
}

// The error rows of one channel.
struct DiffusionRows {
  std::int32_t* row[kMaxDiffusionRows]{};  // cell of column 0 of error row k
  int rows = 0;                            // the kernel's rows
  int reach = 0;                           // m
  std::ptrdiff_t cells = 0;                // W + 2m
};

// Accumulators kernel index k (0..11) needs for a picture width, one channel.
constexpr std::size_t diffusion_cells(int kernel_index, int width) {
  const DiffusionKernel& k = kDiffusionKernels[kernel_index];
  return static_cast<std::size_t>(k.rows) * (static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(k.reach));
}

// The rows of kernel_index over diffusion_cells() zeroed accumulators.
inline DiffusionRows diffusion_rows(int kernel_index, std::int32_t* cells, int width) {
  const DiffusionKernel& k = kDiffusionKernels[kernel_index];
  DiffusionRows e;
  e.rows = k.rows;
  e.reach = k.reach;
  e.cells = static_cast<std::ptrdiff_t>(width) + 2 * k.reach;
  for (int r = 0; r < k.rows; ++r) e.row[r] = cells + r * e.cells + k.reach;
  return e;
}

// Row k becomes row k - 1; the old row 0 is cleared and becomes the last.
inline void advance_diffusion_rows(DiffusionRows& e) {
  std::int32_t* done = e.row[0];
  for (int r = 1; r < e.rows; ++r) e.row[r - 1] = e.row[r];
  e.row[e.rows - 1] = done;
  std::int32_t* first = done - e.reach;
  for (std::ptrdiff_t i = 0; i < e.cells; ++i) first[i] = 0;
}

// The value kernel K adds to the level of column x.
template <int K>
inline std::int32_t diffused_offset(const DiffusionRows& e, int x) {
  constexpr DiffusionKernel kernel = kDiffusionKernels[K];
  const std::int32_t acc = e.row[0][x];
  if constexpr (kernel.scale == ErrorScale::Shift)
    return acc >> kernel.shift;
  else if constexpr (kernel.scale == ErrorScale::Divide)
    return acc / kernel.divisor;
  else
    return acc;
}

namespace diffusion_detail {

inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t wrap_mul(std::int32_t k, std::int32_t e) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(e));
}

template <int K, std::size_t T>
inline void spread_tap(DiffusionRows& e, int x, std::int32_t err, bool last_row) {
  constexpr DiffusionTap tap = kDiffusionKernels[K].taps[T];
  if constexpr (tap.row > 0)
    if (last_row) return;
  std::int32_t& target = e.row[tap.row][x + tap.dx];
  if constexpr (kDiffusionKernels[K].scale == ErrorScale::Carry)
    target = err;
  else
    target = wrap_add(target, wrap_mul(tap.weight, err));
}

template <int K, std::size_t... T>
inline void spread_taps(DiffusionRows& e, int x, std::int32_t err, bool last_row, std::index_sequence<T...>) {
  (spread_tap<K, T>(e, x, err, last_row), ...);
}

}  // namespace diffusion_detail

// Spreads the error of column x over the taps of kernel K, unrolled.
template <int K>
inline void spread_error(DiffusionRows& e, int x, std::int32_t err, bool last_row) {
  diffusion_detail::spread_taps<K>(e, x, err, last_row, std::make_index_sequence<kDiffusionKernels[K].taps.size()>{});
}

// One row of n pixels through kernel K: err = quantise(x, a) for x = 0..n - 1,
// a the pixel's diffused offset. The caller advances the rows afterwards.
template <int K, typename Quantise>
inline void diffuse_row(DiffusionRows& e, int n, bool last_row, Quantise&& quantise) {
  for (int x = 0; x < n; ++x) spread_error<K>(e, x, quantise(x, diffused_offset<K>(e, x)), last_row);
}

// Calls f(std::integral_constant<int, K>{}) for kernel index k (0..11) and
// returns its result: the walk is compiled once per kernel.
template <typename F>
decltype(auto) with_kernel(int k, F&& f) {
  switch (k) {
    case 0: return f(std::integral_constant<int, 0>{});
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    case 7: return f(std::integral_constant<int, 7>{});
    case 8: return f(std::integral_constant<int, 8>{});
    case 9: return f(std::integral_constant<int, 9>{});
    case 10: return f(std::integral_constant<int, 10>{});
    default: return f(std::integral_constant<int, kWideKernel>{});
  }
}

// The index of the Floyd-Steinberg kernel, which the 16-level gray picture
// and the colour modes use.
inline constexpr int kFloydSteinberg = 0;

}  // namespace tessera::mono
