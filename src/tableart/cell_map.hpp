// Cell maps: W x H arrays of 32-bit integers, one per table cell, stored
// column by column with row 0 on top. The cell in column x and row y is
// element x * H + y. Colour maps, span maps and index maps share this form.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace tessera::tableart
