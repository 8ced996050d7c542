/*
 * Detects whether a variable that a command writes shares memory with another parameter of the
 * same call. Parameters with data become extents, and each written extent is compared with all the
 * others.
 */
#include "host/aliasing.hpp"

#include <cstdint>

namespace tessera {
namespace {

// The memory of one parameter: its first byte and, when known, its size.
struct Extent {
  std::uintptr_t start = 0;
  std::int64_t size = -1;  // -1: only the start is known
  bool written = false;
};

// Whether address lies inside e's known bytes.
bool inside(std::uintptr_t address, const Extent& e) {
  // Comparing the distance from the start avoids computing start plus size, which could wrap.
  return e.size > 0 && address >= e.start && address - e.start < static_cast<std::uint64_t>(e.size);
}

// Two ranges meet exactly when one's start lies in the other; the equality test also covers
// extents of unknown size.
bool overlap(const Extent& a, const Extent& b) {
  return a.start == b.start || inside(a.start, b) || inside(b.start, a);
}

}  // namespace

bool written_variable_overlaps(std::span<const ParamDesc> table, const FetchedValues& values) {
  Extent extents[kMaxParams];
  std::size_t n = 0;
  bool any_written = false;
  const std::size_t count = table.size() < values.count ? table.size() : values.count;
  for (std::size_t k = 0; k < count; ++k) {
    Extent e;
    if (table[k].fetch == Fetch::Variable) {
      const Var& v = values.vars[k];
      if (v.data == nullptr) continue;
      e.start = reinterpret_cast<std::uintptr_t>(v.data);
      e.size = v.capacity;
      e.written = is_written_role(table[k].role);
    } else if (table[k].fetch == Fetch::String) {
      if (values.strings[k] == nullptr) continue;
      e.start = reinterpret_cast<std::uintptr_t>(values.strings[k]);
    } else {
      continue;
    }
    any_written = any_written || e.written;
    extents[n++] = e;
  }
  if (!any_written) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!extents[i].written) continue;
    // Starts at 0 rather than i + 1, since an earlier extent that is not written was skipped as i.
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && overlap(extents[i], extents[j])) return true;
  }
  return false;
}

}  // namespace tessera
