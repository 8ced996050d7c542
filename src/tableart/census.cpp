#include "tableart/census.hpp"

#include <algorithm>
#include <bit>

#include "colortext/colortext.hpp"
#include "host/aliasing.hpp"
#include "host/parallel.hpp"
#include "tableart/census.hpp"

namespace tessera::tableart {
namespace {

constexpr std::size_t kFirstBlockNodes = 256;

// Calls visit(x, y, position, rgb) for every visited cell, in writing order;
// position is the cell's place in writing order, y * w + x.
template <typename Visit>
void for_each_visited(const CensusInput& in, Visit&& visit) {
  const ConstCellMap& m = in.colours;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(x) * m.h + y;
      if (in.mask != nullptr && in.mask[k] == 0) continue;
      visit(x, y, static_cast<std::int64_t>(y) * m.w + x, static_cast<std::uint32_t>(m.data[k]) & 0xFFFFFFu);
    }
}

// Slot of a colour in a lookup index of 2^bits slots (a power of two).
std::size_t lookup_slot(std::uint32_t rgb, std::size_t mask) {
  return static_cast<std::size_t>((std::uint64_t{rgb} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// The lookup index is taken when a census reaches this many colours (its chains
// then hold about 10 nodes each) and doubled when it is half full.
constexpr std::size_t kLookupFrom = 1u << 16;

// A slot of the lookup index holds a node's place in the blocks (node_at) in
// its high half and the node's colour with bit 24 set in its low half, so that
// a probe compares the colour without reading the node; an empty slot is 0.
constexpr std::uint32_t kKeptColour = 1u << 24;

std::uint64_t lookup_entry(std::uint32_t rgb, std::size_t place) {
  return std::uint64_t{place} << 32 | (rgb | kKeptColour);
}

// Node i of the census: block b holds nodes 256 * (2^b - 1) onwards.
template <typename C>
auto& node_at(C& census, std::size_t i) {
  const std::size_t b = static_cast<std::size_t>(std::bit_width(i / kFirstBlockNodes + 1)) - 1;
  return census.blocks[b][i - kFirstBlockNodes * ((std::size_t{1} << b) - 1)];
}

// The place of the node new_node handed out last.
std::size_t last_place(const Census& census) {
  return kFirstBlockNodes * ((std::size_t{1} << (census.block_count - 1)) - 1) + census.used - 1;
}

void lookup_insert(Census& census, std::uint32_t rgb, std::size_t place) {
  const std::size_t mask = census.lookup.size() - 1;
  std::size_t k = lookup_slot(rgb, mask);
  while (census.lookup[k] != 0) k = (k + 1) & mask;
  census.lookup[k] = lookup_entry(rgb, place);
  ++census.lookup_nodes;
}

// The place of a colour's node in the lookup index (which must be held), or -1.
std::int64_t lookup_place(const Census& census, std::uint32_t rgb) {
  const std::size_t mask = census.lookup.size() - 1;
  const std::uint32_t key = rgb | kKeptColour;
  for (std::size_t k = lookup_slot(rgb, mask); census.lookup[k] != 0; k = (k + 1) & mask)
    if (static_cast<std::uint32_t>(census.lookup[k]) == key) return static_cast<std::int64_t>(census.lookup[k] >> 32);
  return -1;
}

// Enters a new node into the lookup index, taking or doubling the index when
// it is due; when that memory cannot be had the index is dropped for good.
void remember_in_lookup(Census& census, CensusNode* node, std::size_t nodes) {
  if (census.lookup && 2 * (census.lookup_nodes + 1) <= census.lookup.size()) {
    lookup_insert(census, node->rgb, last_place(census));
    return;
  }
  if (!census.lookup && (nodes < kLookupFrom || census.lookup_nodes != 0)) return;  // not yet, or dropped
  WorkBlock<std::uint64_t> bigger =
      work_alloc<std::uint64_t>(std::bit_ceil(std::max<std::size_t>(4 * nodes, 2 * census.lookup.size())));
  census.lookup.reset();
  census.lookup_nodes = 0;
  if (!bigger) {
    census.lookup_nodes = 1;  // marks the index as dropped
    return;
  }
  census.lookup = std::move(bigger);
  for (std::size_t b = 0; b < census.block_count; ++b) {
    const std::size_t used = b + 1 == census.block_count ? census.used : census.blocks[b].size();
    for (std::size_t k = 0; k < used; ++k)
      lookup_insert(census, census.blocks[b][k].rgb, kFirstBlockNodes * ((std::size_t{1} << b) - 1) + k);
  }
}

// The node of a colour, or null.
CensusNode* find_node(const Census& census, std::uint32_t rgb) {
  if (census.lookup) {
    const std::int64_t place = lookup_place(census, rgb);
    // The nodes are the census's to change, as the chains' pointers are.
    return place >= 0 ? const_cast<CensusNode*>(&node_at(census, static_cast<std::size_t>(place))) : nullptr;
  }
  for (CensusNode* p = census.heads[census_bucket(rgb)]; p != nullptr; p = p->next)
    if (p->rgb == rgb) return p;
  return nullptr;
}

// The index of a colour's node, or -1, when every colour has its node: node
// i then sits at place i, and the lookup index tells it without reading the
// node.
std::int32_t find_index(const Census& census, std::uint32_t rgb) {
  if (census.lookup) return static_cast<std::int32_t>(lookup_place(census, rgb));
  const CensusNode* node = find_node(census, rgb);
  return node != nullptr ? node->index : -1;
}

// A fresh node from the last block, or from a new block twice the size of
// the previous one; null when the block cannot be had.
CensusNode* new_node(Census& census) {
  if (census.block_count == 0 || census.used == census.blocks[census.block_count - 1].size()) {
    if (census.block_count < census.held_blocks) {
      ++census.block_count;  // taken by an earlier walk of this call
      census.used = 0;
      return &census.blocks[census.block_count - 1][census.used++];
    }
    if (census.refused) {
      census.refused = false;  // the earlier walk asked for this block and was refused
      return nullptr;
    }
    if (census.block_count == Census::kMaxBlocks) return nullptr;
    WorkBlock<CensusNode> block = work_alloc<CensusNode>(kFirstBlockNodes << census.block_count);
    if (!block) return nullptr;
    census.blocks[census.block_count++] = std::move(block);
    census.used = 0;
  }
  return &census.blocks[census.block_count - 1][census.used++];
}

// The colours one walk met last, direct-mapped: a colour's slot holds it
// and what the walk keeps for it (its node, or its index), so a colour met
// again is found with one read instead of a walk of its chain. It lives on
// the walk's stack and never outlasts the nodes it points to; a slot whose
// colour is kEmpty holds nothing (no colour has bits above 23).
template <typename Value>
struct RecentColours {
  static constexpr int kBits = 11;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t rgb = kEmpty;
    Value value{};
  };
  Slot slots[std::size_t{1} << kBits];

  Slot& slot(std::uint32_t rgb) { return slots[(rgb * 0x9E3779B1u) >> (32 - kBits)]; }
};

void add_one(std::int32_t& counter) { counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u); }

// The cells of columns first..last - 1, in memory order, take their node's
// index, counted in counts.
void index_columns(const CensusInput& in, const Census& census, CellMap indexes, std::int32_t* counts, int first,
                   int last) {
  const ConstCellMap& m = in.colours;
  const std::int64_t end = std::int64_t{last} * m.h;
  std::uint32_t last_rgb = 0;
  std::int32_t last_index = -1;
  RecentColours<std::int32_t> recent;
  for (std::int64_t k = std::int64_t{first} * m.h; k < end; ++k) {
    if (in.mask != nullptr && in.mask[k] == 0) continue;
    const std::uint32_t rgb = static_cast<std::uint32_t>(m.data[k]) & 0xFFFFFFu;
    if (last_index < 0 || rgb != last_rgb) {
      auto& slot = recent.slot(rgb);
      if (slot.rgb != rgb) {
        const std::int32_t index = find_index(census, rgb);
        if (index < 0) continue;  // only when the maps changed under the call
        slot = {rgb, index};
      }
      last_index = slot.value;
      last_rgb = rgb;
    }
    indexes.data[k] = last_index;
    add_one(counts[last_index]);
  }
}

// census_write when every colour has its node: each node's colour text goes
// to its slot, and the cells, in memory order, take their node's index. The
// cells are split by columns among the workers, each one but the first
// counting in a block of its own (zeroed) that is added to counts after: the
// counts wrap as one walk's would. Fewer workers are used when those blocks
// would take more than an eighth of the cells' count in elements, and one
// when they cannot be had.
void write_remembered(const CensusInput& in, const Census& census, std::int32_t n, CellMap indexes,
                      std::int32_t* counts, char* table) {
  for (std::size_t b = 0; b < census.block_count; ++b) {
    const std::size_t used = b + 1 == census.block_count ? census.used : census.blocks[b].size();
    for (std::size_t k = 0; k < used; ++k) {
      const CensusNode& node = census.blocks[b][k];
      colortext::make_colour_text(node.rgb, table + 8 * static_cast<std::ptrdiff_t>(node.index));
    }
  }
  const ConstCellMap& m = in.colours;
  const auto slots = static_cast<std::size_t>(std::max(n, 1));
  int workers = split_workers(m.w, m.h);
  workers = static_cast<int>(
      std::min<std::int64_t>(workers, 1 + cell_count(m.w, m.h) / 8 / static_cast<std::int64_t>(slots)));
  WorkBlock<std::int32_t> own;
  if (workers > 1) {
    own = work_alloc<std::int32_t>(static_cast<std::size_t>(workers - 1) * slots);
    if (!own) workers = 1;
  }
  split_rows(m.w, workers, [&](int k, int first, int last) {
    index_columns(in, census, indexes, k == 0 ? counts : own.data() + static_cast<std::size_t>(k - 1) * slots, first,
                  last);
  });
  for (int k = 1; k < workers; ++k) {
    const std::int32_t* c = own.data() + static_cast<std::size_t>(k - 1) * slots;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
      counts[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(counts[i]) + static_cast<std::uint32_t>(c[i]));
  }
}

// Appends a fresh node to its colour's chain and enters it in the lookup index;
// nodes is the number of indexes handed out, this one included.
void link_node(Census& census, CensusNode* node, std::size_t nodes) {
  const std::uint32_t bucket = census_bucket(node->rgb);
  CensusNode*& tail = census.tails[bucket];
  (tail != nullptr ? tail->next : census.heads[bucket]) = node;
  tail = node;
  remember_in_lookup(census, node, nodes);
}

// The walk in memory order, column by column: a new colour gets a node,
// and every node keeps the smallest writing-order position of its colour.
// Neighbouring cells of a column often share a colour: the last colour found
// is tried first, and within a column the first cell of a run has the
// smallest position of the run. Returns the number of colours, or -1 when a
// node could not be had.
std::int32_t scan_columns(const CensusInput& in, Census& census) {
  const ConstCellMap& m = in.colours;
  std::int32_t n = 0;
  std::ptrdiff_t k = 0;
  RecentColours<CensusNode*> recent;
  for (int x = 0; x < m.w; ++x) {
    std::uint32_t last_rgb = 0;
    const CensusNode* last_node = nullptr;
    for (int y = 0; y < m.h; ++y, ++k) {
      if (in.mask != nullptr && in.mask[k] == 0) continue;
      const std::uint32_t rgb = static_cast<std::uint32_t>(m.data[k]) & 0xFFFFFFu;
      if (last_node != nullptr && rgb == last_rgb) continue;
      const std::int64_t position = static_cast<std::int64_t>(y) * m.w + x;
      auto& slot = recent.slot(rgb);
      CensusNode* node = slot.rgb == rgb ? slot.value : nullptr;
      if (node == nullptr) {
        node = find_node(census, rgb);
        if (node == nullptr) {
          node = new_node(census);
          if (node == nullptr) {
            census.refused = census.block_count < Census::kMaxBlocks;  // a block was asked for
            return -1;
          }
          *node = {rgb, 0, position, nullptr};
          ++n;
          link_node(census, node, static_cast<std::size_t>(n));
        }
        slot = {rgb, node};
      }
      if (position < node->first_cell) node->first_cell = position;
      last_rgb = rgb;
      last_node = node;
    }
  }
  return n;
}

// Numbers the n nodes of scan_columns by their first position and moves each
// to the place its index has in a census made in writing order (node i at
// place i), with its chain and the lookup index made again in that order.
void number_by_first_cell(Census& census, std::int32_t n) {
  // Each block sorted, then the blocks merged to hand out the indexes.
  std::size_t next[Census::kMaxBlocks];
  for (std::size_t b = 0; b < census.block_count; ++b) {
    const std::size_t used = b + 1 == census.block_count ? census.used : census.blocks[b].size();
    std::sort(census.blocks[b].data(), census.blocks[b].data() + used,
              [](const CensusNode& p, const CensusNode& q) { return p.first_cell < q.first_cell; });
    next[b] = 0;
  }
  for (std::int32_t index = 0; index < n; ++index) {
    std::size_t best = Census::kMaxBlocks;
    for (std::size_t b = 0; b < census.block_count; ++b) {
      const std::size_t used = b + 1 == census.block_count ? census.used : census.blocks[b].size();
      if (next[b] < used && (best == Census::kMaxBlocks ||
                             census.blocks[b][next[b]].first_cell < census.blocks[best][next[best]].first_cell))
        best = b;
    }
    census.blocks[best][next[best]++].index = index;
  }
  // Every node to the place of its index, following the cycles of the permutation.
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    CensusNode& here = node_at(census, i);
    while (static_cast<std::size_t>(here.index) != i)
      std::swap(here, node_at(census, static_cast<std::size_t>(here.index)));
  }
  census.heads.fill(nullptr);
  census.tails.fill(nullptr);
  const bool indexed = static_cast<bool>(census.lookup);
  if (indexed) {
    std::fill(census.lookup.data(), census.lookup.data() + census.lookup.size(), 0);
    census.lookup_nodes = 0;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    CensusNode* node = &node_at(census, i);
    node->next = nullptr;
    const std::uint32_t bucket = census_bucket(node->rgb);
    (census.tails[bucket] != nullptr ? census.tails[bucket]->next : census.heads[bucket]) = node;
    census.tails[bucket] = node;
    if (indexed) lookup_insert(census, node->rgb, i);
  }
}

}  // namespace

std::int32_t census_scan_in_writing_order(CensusInput in, Census& census) {
  std::int32_t n = 0;
  // Neighbouring cells often share a colour: the last colour found is tried first.
  std::uint32_t last_rgb = 0;
  const CensusNode* last_node = nullptr;
  for_each_visited(in, [&](int, int, std::int64_t position, std::uint32_t rgb) {
    if (last_node == nullptr || rgb != last_rgb) {
      CensusNode* node = find_node(census, rgb);
      if (node == nullptr) {
        node = new_node(census);
        if (node != nullptr) {
          *node = {rgb, n, position, nullptr};
          link_node(census, node, static_cast<std::size_t>(n) + 1);
        } else {
          census.lost = true;
        }
        ++n;
      }
      last_rgb = rgb;
      last_node = node;
    }
  });
  return n;
}

std::int32_t census_scan(CensusInput in, Census& census) {
  const std::int32_t n = scan_columns(in, census);
  if (n >= 0) {
    number_by_first_cell(census, n);
    return n;
  }
  // A node could not be had. Both walks ask for the same blocks and lookup
  // index in the same order up to the first node that cannot be had, since
  // each request follows from the number of colours found so far; the walk
  // in writing order is made again on the blocks and index already held, its
  // refused request answered as before, and asks for more from there on.
  census.held_blocks = census.block_count;
  census.block_count = 0;
  census.used = 0;
  census.heads.fill(nullptr);
  census.tails.fill(nullptr);
  if (census.lookup) {
    std::fill(census.lookup.data(), census.lookup.data() + census.lookup.size(), 0);
    census.lookup_nodes = 0;
  }
  return census_scan_in_writing_order(in, census);
}

void census_write(CensusInput in, const Census& census, std::int32_t n, CellMap indexes, std::int32_t* counts,
                  char* table) {
  if (!census.lost) {
    write_remembered(in, census, n, indexes, counts, table);
    return;
  }
  std::int32_t next = 0;
  std::uint32_t last_rgb = 0;
  const CensusNode* last_node = nullptr;
  bool have_last = false;
  for_each_visited(in, [&](int x, int y, std::int64_t position, std::uint32_t rgb) {
    if (!have_last || rgb != last_rgb) {
      last_node = find_node(census, rgb);
      last_rgb = rgb;
      have_last = true;
    }
    // The scan handed out a new index here when the colour had no node yet:
    // its node was created by this cell, later, or never.
    std::int32_t index;
    if (last_node != nullptr && last_node->first_cell < position) {
      index = last_node->index;
    } else {
      if (next >= n) return;  // only when the maps changed under the call
      index = next++;
      colortext::make_colour_text(rgb, table + 8 * static_cast<std::ptrdiff_t>(index));
    }
    indexes.at(x, y) = index;
    add_one(counts[index]);
  });
}

}  // namespace tessera::tableart

namespace tessera {

std::int32_t Most_Color(HostInfo* host) {
  const auto a = fetch_params<kMostColorParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return 0;
  const bool masked = a.i<"mask_mode">() >= 1;
  const std::int32_t w = a.i<"width">();
  const std::int32_t h = a.i<"height">();
  const Var& colours = a.v<"colours">();
  const Var& indexes = a.v<"indexes">();
  const Var& counts = a.v<"counts">();
  const Var& mask = a.v<"mask">();
  const Var& table = a.v<"table">();

  // The result is minus a count, so a refusal writes nothing and returns 0.
  const std::int64_t cells = tableart::cell_count(w, h);
  if (cells == 0) return 0;
  if (!colours.holds_ints(cells) || (masked && !mask.holds_ints(cells))) return 0;
  const tableart::CensusInput in{{colours.ints(), w, h}, masked ? mask.ints() : nullptr};

  // The output sizes are known only after the read-only pass.
  tableart::Census census;
  const std::int32_t n = tableart::census_scan(in, census);
  if (n == 0) return 0;
  if (!indexes.holds_ints(cells) || !counts.holds_ints(n) ||
      !table.holds_bytes(8 * static_cast<std::int64_t>(n - 1) + 7))
    return 0;
  tableart::census_write(in, census, n, {indexes.ints(), w, h}, counts.ints(), table.text());
  return -n;
}

}  // namespace tessera
