// Sort utilities: an integer sort that remembers where every value stood,
// kept in a process-wide sort buffer that script calls read back, and the
// class ranking built on its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "host/frame.hpp"

namespace tessera {

// One element of the sort buffer: a value and its position before the sort.
struct SortPair {
  std::int32_t value;
  std::int32_t position;
};

// Sorts pairs by value, ascending, or descending when descending is set, with
// the quicksort whose order of equal values scripts observe: on a part lo..hi
// the pivot is (value[lo] + value[hi]) / 2, summed in 64 bits and truncated
// toward zero; i scans up from lo past values below the pivot (above it when
// descending), j down from hi past values above it (below it), unequal
// positions swap and step inwards with the same pivot until i >= j; then
// lo..i-1 and j+1..hi are sorted the same way. Not stable.
void quicksort_pairs(std::span<SortPair> pairs, bool descending);

// The sort buffer: the pairs of the last successful sort_val, empty when
// there is none.
std::span<const SortPair> sort_buffer();

// Number of counters of the class tally and of tally thresholds (elements 1
// to 42 of their arrays are used).
inline constexpr int kTallyCounters = 42;

// Slot size of a colour table: a colour text and its NUL, padded to 8 bytes.
inline constexpr std::size_t kColourSlotBytes = 8;

// Class ranking for ranks 0..n-1 (n <= pairs.size()), from the sorted pairs:
// b = position of pair i; slot b of by_index is copied into slot i of by_rank
// (the bytes up to and including the first NUL within the slot's first seven;
// the slot's eighth byte is never written); rank_map[b] = i; then, for
// j = 1..42 while sorted[i] >= thresholds[j], tally[j] is increased: the tally
// stops at the first threshold the value does not reach.
void rank_classes(std::span<const SortPair> pairs, std::int32_t n, const std::int32_t* sorted, std::int32_t* tally,
                  const std::int32_t* thresholds, std::int32_t* rank_map, const char* by_index, char* by_rank);

inline constexpr ParamDesc kSortValParams[] = {
    {Fetch::Variable, Role::MapOutput, 0, "values", "integer array, sorted in place"},
    {Fetch::IntOr, Role::Option, 0, "order", "0 ascending, any other value descending"},
};

inline constexpr ParamDesc kSortGetParams[] = {
    {Fetch::Variable, Role::MapOutput, 0, "result",
     "integer variable (written): the position the value stood at before the sort"},
    {Fetch::IntOr, Role::Position, 0, "position", "position in sorted order; outside 0..count-1 the result is 0"},
};

inline constexpr std::span<const ParamDesc> kSortByeParams{};

inline constexpr ParamDesc kClassCountDaParams[] = {
    {Fetch::Int, Role::Count, 0, "n", "number of ranks to process; at most the sorted length"},
    {Fetch::Variable, Role::MapInput, 0, "sorted", "the values sort_val sorted"},
    {Fetch::Variable, Role::MapOutput, 0, "tally", "class tally (elements 1 to 42 added to)"},
    {Fetch::Variable, Role::MapInput, 0, "thresholds", "tally thresholds (elements 1 to 42, ascending)"},
    {Fetch::Variable, Role::MapOutput, 0, "ranks", "rank map (written: the rank of every source position)"},
    {Fetch::Variable, Role::TextInput, 0, "by_index", "colour table by index (8-byte slots)"},
    {Fetch::Variable, Role::TextOutput, 0, "by_rank", "colour table by rank (written, 8-byte slots)"},
};

std::int32_t sort_val(HostInfo* host);
std::int32_t sort_get(HostInfo* host);
std::int32_t sort_bye(HostInfo* host);
std::int32_t Class_Count_DA(HostInfo* host);

}  // namespace tessera
