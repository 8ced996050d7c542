#include "host/sort.hpp"

#include <utility>

#include "host/aliasing.hpp"
#include "host/alloc.hpp"

namespace tessera {
namespace {

// The process-wide sort buffer: it outlives the call that filled it and is
// released by sort_bye or replaced by the next sort_val. Not locked: commands
// run one at a time on the runtime's thread.
WorkBlock<SortPair> g_sort_buffer;

// One part lo..hi of the quicksort. The two parts a partition leaves, lo..i-1
// and j+1..hi, are disjoint, so the order in which they are sorted does not
// change the result: the smaller one is sorted by recursion and the larger
// one by the loop, which bounds the depth by log2 of the length.
void quicksort_part(SortPair* v, std::ptrdiff_t lo, std::ptrdiff_t hi, bool descending) {
  while (lo < hi) {
    std::ptrdiff_t i = lo;
    std::ptrdiff_t j = hi;
    // In 32 bits two large values would overflow and the scans run off the part.
    const std::int64_t pivot = (static_cast<std::int64_t>(v[lo].value) + v[hi].value) / 2;
    for (;;) {
      if (descending) {
        while (v[i].value > pivot) ++i;
        while (v[j].value < pivot) --j;
      } else {
        while (v[i].value < pivot) ++i;
        while (v[j].value > pivot) --j;
      }
      if (i >= j) break;
      std::swap(v[i], v[j]);
      ++i;
      --j;
    }
    if (i - 1 - lo < hi - (j + 1)) {
      if (lo < i - 1) quicksort_part(v, lo, i - 1, descending);
      lo = j + 1;
    } else {
      if (j + 1 < hi) quicksort_part(v, j + 1, hi, descending);
      hi = i - 1;
    }
  }
}

// Adds 1 to a script counter, wrapping as the runtime's 32-bit integers do.
void add_one(std::int32_t& counter) { counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u); }

}  // namespace

void quicksort_pairs(std::span<SortPair> pairs, bool descending) {
  if (pairs.size() > 1) quicksort_part(pairs.data(), 0, static_cast<std::ptrdiff_t>(pairs.size()) - 1, descending);
}

std::span<const SortPair> sort_buffer() { return {g_sort_buffer.data(), g_sort_buffer.size()}; }

void rank_classes(std::span<const SortPair> pairs, std::int32_t n, const std::int32_t* sorted, std::int32_t* tally,
                  const std::int32_t* thresholds, std::int32_t* rank_map, const char* by_index, char* by_rank) {
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t b = pairs[static_cast<std::size_t>(i)].position;
    const char* from = by_index + kColourSlotBytes * static_cast<std::size_t>(b);
    char* to = by_rank + kColourSlotBytes * static_cast<std::size_t>(i);
    // A string copy confined to the slot's first seven bytes.
    for (std::size_t k = 0; k < kColourSlotBytes - 1; ++k) {
      const char c = from[k];
      to[k] = c;
      if (c == '\0') break;
    }
    rank_map[b] = i;
    for (int j = 1; j <= kTallyCounters && sorted[i] >= thresholds[j]; ++j) add_one(tally[j]);
  }
}

std::int32_t sort_val(HostInfo* host) {
  const auto a = fetch_params<kSortValParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& values = a.v<"values">();
  if (values.record == nullptr) return kUnsuitable;
  const std::int32_t length = values.record->count;
  if (length < 1) return kSizeMismatch;
  if (values.record->type != TESSERA_INT_ARRAY_TYPE) return kUnsuitable;
  if (!values.holds_ints(length)) return kSizeMismatch;
  const bool descending = a.i<"order">() != 0;

  // The old buffer goes first: when the new one cannot be had, none remains.
  g_sort_buffer.reset();
  g_sort_buffer = work_alloc<SortPair>(static_cast<std::size_t>(length));
  if (!g_sort_buffer) return kNoMemory;
  std::int32_t* v = values.ints();
  for (std::int32_t i = 0; i < length; ++i) g_sort_buffer[static_cast<std::size_t>(i)] = {v[i], i};
  quicksort_pairs({g_sort_buffer.data(), g_sort_buffer.size()}, descending);
  for (std::int32_t i = 0; i < length; ++i) v[i] = g_sort_buffer[static_cast<std::size_t>(i)].value;
  return kDone;
}

std::int32_t sort_get(HostInfo* host) {
  const auto a = fetch_params<kSortGetParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (!g_sort_buffer) return kUnsuitable;
  const Var& result = a.v<"result">();
  if (!result.holds_ints(1)) return kSizeMismatch;
  const std::int32_t p = a.i<"position">();
  const std::size_t count = g_sort_buffer.size();
  result.ints()[0] =
      p >= 0 && static_cast<std::size_t>(p) < count ? g_sort_buffer[static_cast<std::size_t>(p)].position : 0;
  return kDone;
}

std::int32_t sort_bye(HostInfo*) {
  g_sort_buffer.reset();
  return kDone;
}

std::int32_t Class_Count_DA(HostInfo* host) {
  const auto a = fetch_params<kClassCountDaParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  if (!g_sort_buffer) return kUnsuitable;
  const std::int32_t n = a.i<"n">();
  if (n <= 0) return kDone;
  const std::int64_t length = static_cast<std::int64_t>(g_sort_buffer.size());
  if (n > length) return kSizeMismatch;
  const Var& sorted = a.v<"sorted">();
  const Var& tally = a.v<"tally">();
  const Var& thresholds = a.v<"thresholds">();
  const Var& ranks = a.v<"ranks">();
  const Var& by_index = a.v<"by_index">();
  const Var& by_rank = a.v<"by_rank">();
  constexpr std::int64_t kTallyElements = kTallyCounters + 1;
  constexpr std::int64_t kSlot = static_cast<std::int64_t>(kColourSlotBytes);
  if (!sorted.holds_ints(n) || !tally.holds_ints(kTallyElements) || !thresholds.holds_ints(kTallyElements) ||
      !ranks.holds_ints(length) || !by_index.holds_bytes(kSlot * length) || !by_rank.holds_bytes(kSlot * n))
    return kSizeMismatch;

  rank_classes(sort_buffer(), n, sorted.ints(), tally.ints(), thresholds.ints(), ranks.ints(), by_index.text(),
               by_rank.text());
  return kDone;
}

}  // namespace tessera
