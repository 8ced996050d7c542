// Cell maps: W x H arrays of 32-bit integers, one per table cell, stored
// column by column with row 0 on top. The cell in column x and row y is
// element x * H + y. Colour maps, span maps and index maps share this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tessera::tableart {

// Number of elements of a W x H map, in 64 bits (0 when either side is below 1).
inline constexpr std::int64_t cell_count(std::int32_t w, std::int32_t h) {
  return w < 1 || h < 1 ? 0 : static_cast<std::int64_t>(w) * h;
}

// A view of a cell map. T is std::int32_t for a map that is written and
// const std::int32_t for one that is only read.
template <typename T>
struct BasicCellMap {
  T* data = nullptr;
  int w = 0;
  int h = 0;

  T& at(int x, int y) const { return data[static_cast<std::ptrdiff_t>(x) * h + y]; }
  // Column x: its h cells, row 0 first.
  T* column(int x) const { return data + static_cast<std::ptrdiff_t>(x) * h; }
};

using CellMap = BasicCellMap<std::int32_t>;
using ConstCellMap = BasicCellMap<const std::int32_t>;

inline ConstCellMap as_const(CellMap m) { return {m.data, m.w, m.h}; }

// A cell map read in writing order. The walk copies the rows of each block of
// kBlockRows rows from the column-major map into a row-major buffer, so that
// it reads memory in order; a map is copied from the block where the walk
// first needs it on (and checked there, in a counting pass).
inline constexpr int kBlockRows = 16;
constexpr int block_rows(int h) { return h < kBlockRows ? h : kBlockRows; }

// Elements of working memory for `maps` blocked maps of a W x H walk:
// maps x min(H, 16) x W; 0 when W or H is below 1, SIZE_MAX when it overflows.
inline std::size_t block_ints(std::int32_t w, std::int32_t h, int maps) {
  if (w < 1 || h < 1) return 0;
  const std::uint64_t n =
      static_cast<std::uint64_t>(maps) * static_cast<std::uint64_t>(block_rows(h)) * static_cast<std::uint64_t>(w);
  return n > std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t) ? std::numeric_limits<std::size_t>::max()
                                                                            : static_cast<std::size_t>(n);
}

struct BlockedMap {
  const std::int32_t* map = nullptr;  // column-major, h rows
  std::int32_t* rows = nullptr;       // block_rows(h) x w
  bool in_use = false;                // needed by the walk since an earlier cell
  bool loaded = false;                // rows holds the current block

  // Copies rows y0 .. y0 + n - 1.
  void load(int w, int h, int y0, int n) {
    constexpr int kAhead = 16;  // columns: the reads stride across pages, so ask for them early
    for (int x = 0; x < w; ++x) {
      const std::int32_t* src = map + static_cast<std::ptrdiff_t>(x) * h + y0;
      if (x + kAhead < w) {
        const std::int32_t* next = src + static_cast<std::ptrdiff_t>(kAhead) * h;
        __builtin_prefetch(next);
        __builtin_prefetch(next + n - 1);
      }
      std::int32_t* dst = rows + x;
      for (int r = 0; r < n; ++r) dst[static_cast<std::ptrdiff_t>(r) * w] = src[r];
    }
    loaded = true;
  }
  void start_block(int w, int h, int y0, int n) {
    loaded = false;
    if (in_use) load(w, h, y0, n);
  }
  void use(int w, int h, int y0, int n) {
    in_use = true;
    if (!loaded) load(w, h, y0, n);
  }
  const std::int32_t* row(int w, int r) const { return rows + static_cast<std::ptrdiff_t>(r) * w; }
};

}  // namespace tessera::tableart
