// The two-tone dithering tables: the twelve error-diffusion kernels and the
// sixteen threshold matrices, as data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tessera::mono {

// How a kernel turns a pixel's accumulated error into the value added to its
// gray level, and how its error reaches the neighbours.
enum class ErrorScale : std::uint8_t {
  Shift,   // accumulated weighted error shifted right (arithmetic, rounds down)
  Divide,  // accumulated weighted error divided, truncating toward zero
  Carry,   // the target accumulator holds the error itself, replaced, not added
};

// One kernel weight: `weight` times the error goes to the pixel `dx` columns
// to the right in the error row `row` (0: the row being processed, k: the
// k-th row processed after it).
struct DiffusionTap {
  std::int8_t row;
  std::int8_t dx;
  std::int16_t weight;
};

struct DiffusionKernel {
  const char* name;
  int rows;     // error rows, 1..4
  int reach;    // sideways reach m: each error row has W + 2m cells
  int divisor;  // the sum of the weights (1 for the carries)
  int shift;    // log2(divisor) for ErrorScale::Shift, 0 otherwise
  ErrorScale scale;
  std::span<const DiffusionTap> taps;
};

namespace dither_taps {
inline constexpr DiffusionTap kFloydSteinberg[] = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}};
inline constexpr DiffusionTap kJarvisJudiceNinke[] = {
    {0, 1, 7}, {0, 2, 5},  {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5},
    {1, 2, 3}, {2, -2, 1}, {2, -1, 3}, {2, 0, 5},  {2, 1, 3}, {2, 2, 1},
};
inline constexpr DiffusionTap kBurkes[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4},
                                           {1, 0, 8}, {1, 1, 4}, {1, 2, 2}};
inline constexpr DiffusionTap kSierraLite[] = {{0, 1, 2}, {1, -1, 1}, {1, 0, 1}};
inline constexpr DiffusionTap kSierraTwoRow[] = {{0, 1, 4}, {0, 2, 3}, {1, -2, 1}, {1, -1, 2},
                                                 {1, 0, 3}, {1, 1, 2}, {1, 2, 1}};
inline constexpr DiffusionTap kSierra[] = {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5},
                                           {1, 1, 4}, {1, 2, 2}, {2, -1, 2}, {2, 0, 3},  {2, 1, 2}};
inline constexpr DiffusionTap kStucki[] = {
    {0, 1, 8}, {0, 2, 4},  {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4},
    {1, 2, 2}, {2, -2, 1}, {2, -1, 2}, {2, 0, 4},  {2, 1, 2}, {2, 2, 1},
};
inline constexpr DiffusionTap kRowCarry[] = {{0, 1, 1}};
inline constexpr DiffusionTap kColumnCarry[] = {{1, 0, 1}};
inline constexpr DiffusionTap kFourWeight[] = {{0, 1, 2}, {1, 0, 1}, {1, 1, 1}};
inline constexpr DiffusionTap kStevensonArce[] = {
    {0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30},  {1, 3, 16}, {2, -2, 12},
    {2, 0, 26}, {2, 2, 12},  {3, -3, 5},  {3, -1, 12}, {3, 1, 12}, {3, 3, 5},
};
inline constexpr DiffusionTap kWide[] = {
    {0, 1, 76}, {0, 2, 35},  {0, 3, 9},                                                   //
    {1, -3, 7}, {1, -2, 27}, {1, -1, 59}, {1, 0, 76}, {1, 1, 59}, {1, 2, 27}, {1, 3, 7},  //
    {2, -3, 3}, {2, -2, 12}, {2, -1, 27}, {2, 0, 35}, {2, 1, 27}, {2, 2, 12}, {2, 3, 3},  //
    {3, -3, 1}, {3, -2, 3},  {3, -1, 7},  {3, 0, 9},  {3, 1, 7},  {3, 2, 3},  {3, 3, 1},
};
}  // namespace dither_taps

// Kernels by script number 0..10; kDiffusionKernels[11] is the wide kernel
// that every other number selects.
inline constexpr DiffusionKernel kDiffusionKernels[] = {
    {"Floyd-Steinberg", 2, 1, 16, 4, ErrorScale::Shift, dither_taps::kFloydSteinberg},
    {"Jarvis-Judice-Ninke", 3, 2, 48, 0, ErrorScale::Divide, dither_taps::kJarvisJudiceNinke},
    {"Burkes", 2, 2, 32, 5, ErrorScale::Shift, dither_taps::kBurkes},
    {"Sierra Lite", 2, 1, 4, 2, ErrorScale::Shift, dither_taps::kSierraLite},
    {"two-row Sierra", 2, 2, 16, 4, ErrorScale::Shift, dither_taps::kSierraTwoRow},
    {"Sierra", 3, 2, 32, 5, ErrorScale::Shift, dither_taps::kSierra},
    {"Stucki", 3, 2, 42, 0, ErrorScale::Divide, dither_taps::kStucki},
    {"row carry", 1, 1, 1, 0, ErrorScale::Carry, dither_taps::kRowCarry},
    {"column carry", 2, 0, 1, 0, ErrorScale::Carry, dither_taps::kColumnCarry},
    {"four-weight", 2, 1, 4, 2, ErrorScale::Shift, dither_taps::kFourWeight},
    {"Stevenson-Arce", 4, 3, 200, 0, ErrorScale::Divide, dither_taps::kStevensonArce},
    {"wide", 4, 3, 532, 0, ErrorScale::Divide, dither_taps::kWide},
};
inline constexpr int kDiffusionKernelCount = 12;
inline constexpr int kWideKernel = 11;
inline constexpr int kMaxDiffusionRows = 4;

// Kernel index of a script value: 0..10 kept, every other value the wide kernel.
constexpr int diffusion_kernel_index(std::int32_t kernel) {
  return kernel >= 0 && kernel <= 10 ? static_cast<int>(kernel) : kWideKernel;
}

// A threshold matrix of f x f entries, row index first; a pixel is dark when
// its gray level is at most its entry.
struct ThresholdMatrix {
  int size;
  std::array<std::uint8_t, 256> cells;  // cells[row * size + column]

  constexpr int at(int row, int column) const { return cells[static_cast<std::size_t>(row * size + column)]; }
};

namespace dither_detail {

// The Bayer index matrix B(n) for n a power of two up to 16: B(1) = [0];
// B(2n) has the quadrants 4B(n), 4B(n) + 2 on top and 4B(n) + 3, 4B(n) + 1 below.
constexpr std::array<int, 256> bayer(int n) {
  std::array<int, 256> m{};
  for (int size = 1; size < n; size *= 2) {
    std::array<int, 256> next{};
    const int quadrant[2][2] = {{0, 2}, {3, 1}};
    for (int y = 0; y < 2 * size; ++y)
      for (int x = 0; x < 2 * size; ++x)
        next[static_cast<std::size_t>(y * 2 * size + x)] =
            4 * m[static_cast<std::size_t>((y % size) * size + x % size)] + quadrant[y / size][x / size];
    m = next;
  }
  return m;
}

// Entries scale * (B(n) + offset_in) + offset_out.
constexpr ThresholdMatrix from_bayer(int n, int scale, int offset_in, int offset_out) {
  const std::array<int, 256> b = bayer(n);
  ThresholdMatrix t{n, {}};
  for (int k = 0; k < n * n; ++k)
    t.cells[static_cast<std::size_t>(k)] =
        static_cast<std::uint8_t>(scale * (b[static_cast<std::size_t>(k)] + offset_in) + offset_out);
  return t;
}

template <std::size_t N>
constexpr ThresholdMatrix listed(int size, const int (&rows)[N]) {
  ThresholdMatrix t{size, {}};
  for (std::size_t k = 0; k < N; ++k) t.cells[k] = static_cast<std::uint8_t>(rows[k]);
  return t;
}

}  // namespace dither_detail

// Matrices by script pattern number 2..16; kThresholdMatrices[0] is the
// 16 x 16 Bayer matrix that every other number selects (index 1 is unused and
// also holds it).
inline constexpr ThresholdMatrix kThresholdMatrices[17] = {
    dither_detail::from_bayer(16, 1, 0, 0),
    dither_detail::from_bayer(16, 1, 0, 0),
    dither_detail::from_bayer(8, 4, 0, 1),
    dither_detail::from_bayer(4, 15, 1, 0),
    dither_detail::listed(4, {150, 135, 120, 105, 165, 30, 15, 90, 180, 45, 60, 75, 195, 210, 225, 240}),
    dither_detail::listed(4, {240, 75, 135, 225, 180, 15, 30, 90, 120, 60, 45, 150, 195, 165, 105, 210}),
    dither_detail::listed(4, {60, 75, 90, 15, 180, 195, 210, 105, 165, 240, 225, 120, 45, 150, 135, 30}),
    dither_detail::listed(3, {101, 178, 25, 127, 229, 204, 76, 153, 50}),
    dither_detail::listed(5, {4,   117, 159, 57,  16,  47,  200, 231, 169, 98,  128, 210, 251,
                              241, 149, 88,  190, 220, 180, 67,  37,  77,  139, 107, 26}),
    dither_detail::listed(4, {15, 45, 225, 195, 135, 165, 90, 120, 240, 210, 30, 60, 75, 105, 150, 180}),
    dither_detail::listed(4, {195, 75, 135, 225, 180, 15, 45, 105, 120, 60, 30, 165, 240, 150, 90, 210}),
    dither_detail::from_bayer(2, 51, 1, 0),
    dither_detail::listed(4, {28, 142, 57, 170, 199, 85, 227, 113, 57, 170, 28, 142, 227, 113, 199, 85}),
    dither_detail::listed(3, {153, 25, 204, 178, 127, 76, 50, 229, 101}),
    dither_detail::listed(4, {60, 210, 225, 15, 135, 105, 90, 180, 75, 165, 150, 120, 240, 30, 45, 195}),
    dither_detail::listed(4, {15, 210, 60, 225, 120, 165, 75, 150, 195, 30, 240, 45, 180, 105, 135, 90}),
    dither_detail::listed(4, {15, 120, 195, 180, 210, 165, 30, 105, 60, 75, 240, 135, 225, 150, 45, 90}),
};

// Matrix index of a script value: 2..16 kept, every other value 0 (16 x 16 Bayer).
constexpr int threshold_matrix_index(std::int32_t pattern) {
  return pattern >= 2 && pattern <= 16 ? static_cast<int>(pattern) : 0;
}

}  // namespace tessera::mono
