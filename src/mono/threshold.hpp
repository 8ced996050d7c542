// Thresholds shared by the two-tone, outline and thinning commands: the
// discriminant threshold of a gray histogram, and the block thresholds of an
// n x n grid over a gray plane, smoothed across neighbouring blocks.
//
// A gray plane is W x H levels in the memory order of a pixel buffer (row 0 =
// first row in memory = bottom picture row), without padding.
#pragma once

#include <cstdint>

#include "host/pixels.hpp"

namespace tessera::mono {

// Reads every pixel of src into the gray plane (src.width x src.height levels,
// memory order) with gray conversion mode 0..7.
void read_gray_plane(ConstPixelView src, int mode, std::uint8_t* gray);

// Counts of the gray levels 0..255.
struct Histogram {
  std::uint32_t count[256];
};

// The discriminant threshold t of a histogram: over the candidates 1..254,
// class A the levels below t and class B the rest, the t whose between-class
// variance (nA / N) x (mA - mT)^2 + (nB / N) x (mB - mT)^2 is largest, in
// double precision, each square taken before its weight. The best value starts
// at -1000 and a candidate replaces it only when strictly greater, so t = 1 is
// always taken first and ties go to the smallest t. A single level gives 1.
// Levels below t are dark.
int discriminant_threshold(const Histogram& h);

// The discriminant threshold of a whole gray plane.
int plane_threshold(const std::uint8_t* gray, int width, int height);

// The block count of a script value, clamped into 1..min(width, height).
int clamp_block_count(std::int32_t n, int width, int height);

// n x n blocks over a width x height plane (1 <= n <= min(width, height)).
// Every block is bw = width / n wide and bh = height / n high, except the last
// block column and row, which also take the remainders, so the blocks tile the
// plane exactly.
struct BlockGrid {
  int width = 0, height = 0, n = 1, bw = 1, bh = 1;

  int x_begin(int i) const { return i * bw; }
  int x_end(int i) const { return i == n - 1 ? width : (i + 1) * bw; }
  int y_begin(int j) const { return j * bh; }
  int y_end(int j) const { return j == n - 1 ? height : (j + 1) * bh; }
};

BlockGrid block_grid(int width, int height, int n);

// Block thresholds: raw[j * n + i] is the discriminant threshold of the
// histogram of block (column i, row j). With n >= 2, smoothed[j * n + i] is
// floor(sum / count) over the raw thresholds of the block and of its existing
// eight neighbours (4 in a corner, 6 on an edge, 9 inside); with n = 1 the
// smoothed table is not written. Returns the table pixels use: smoothed when
// n >= 2, raw when n = 1. Block row j of the table serves the plane rows
// y_begin(j)..y_end(j) - 1, block column i the columns x_begin(i)..x_end(i) - 1.
const std::uint8_t* block_thresholds(const std::uint8_t* gray, const BlockGrid& grid, std::uint8_t* raw,
                                     std::uint8_t* smoothed);

}  // namespace tessera::mono
