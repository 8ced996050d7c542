#include "cli/budget.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "cli/picture_io.hpp"
#include "cli/pipeline.hpp"
#include "host/pixels.hpp"

namespace tessera::cli {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The tool itself, its libraries and small tables (the census's colour
// bitset is 2 MB), whatever the picture.
constexpr std::uint64_t kBaseBytes = 32 * kMiB;
// Most_Color's working memory, as census.cpp takes it: 24-byte nodes in
// blocks of 256, 512, 1024 ... nodes, and from 2^16 colours a lookup index of
// 8-byte slots, first 2^18, doubled when half full while the old one is
// still held.
constexpr std::uint64_t kCensusNodeBytes = 24, kCensusSlotBytes = 8;
constexpr std::uint64_t kCensusFirstBlock = 256, kLookupFrom = std::uint64_t{1} << 16;
// The counts and colour texts Most_Color fills, a colour.
constexpr std::uint64_t kCensusTableBytesAColour = 4 + 8;
// Kept after the census a distinct colour: counts, colour texts, sorted
// counts, ranks, colour texts by rank.
constexpr std::uint64_t kTableBytesAColour = 4 + 8 + 4 + 4 + 8;
// Table art's page forms a colour: rank indexes, rank counts, rule sizes and
// colour text sizes, and the text sizes' first count.
constexpr std::uint64_t kFormBytesAColour = 4 + 4 + 4 + 4 + 4;
// Table art's tally of a plan: the cells of each colour, a plan counted.
constexpr std::uint64_t kTallyBytesAColour = 8;
constexpr std::uint64_t kMapBytesACell = sizeof(std::int32_t);

std::uint64_t g_max_memory = 0;  // 0: not set, the default

std::uint64_t machine_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  std::uint64_t bytes = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
                                              : std::uint64_t{4} << 30;
  std::ifstream limit("/sys/fs/cgroup/memory.max");  // "max" when there is none
  std::uint64_t group = 0;
  if (limit >> group && group > 0) bytes = std::min(bytes, group);
  return bytes;
}

struct Sizes {
  std::uint64_t pixels, picture, colours;
};
// colours: the distinct colours when counted, or 0 before the picture is
// decoded (the colour tables are then left out: they are checked once the
// colours are counted).
Sizes sizes_of(int w, int h, std::uint64_t colours) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  // The picture's rows are padded to 4 bytes; turned by its orientation, its
  // rows may be the other side: the larger of the two.
  const std::uint64_t picture = std::max(static_cast<std::uint64_t>(row_stride(w)) * static_cast<std::uint64_t>(h),
                                         static_cast<std::uint64_t>(row_stride(h)) * static_cast<std::uint64_t>(w));
  return {pixels, picture, std::min({colours, pixels, std::uint64_t{1} << 24})};
}

std::uint64_t census_bytes(std::uint64_t colours) {
  std::uint64_t nodes = 0;
  for (std::uint64_t block = kCensusFirstBlock; nodes < colours; block *= 2) nodes += block;
  std::uint64_t slots = 0;
  if (colours >= kLookupFrom) {
    std::uint64_t lookup = 4 * kLookupFrom;
    slots = lookup;
    for (; colours > lookup / 2; lookup *= 2) slots = 3 * lookup;  // the old index and the new one
  }
  return kCensusNodeBytes * nodes + kCensusSlotBytes * slots + kCensusTableBytesAColour * colours;
}

// Decoding, the colour map and the census, as run_table_art and
// run_font_art make them (the direct writers stop after the screen).
std::uint64_t before_maps(const Sizes& s, std::uint64_t file_bytes, bool direct) {
  const std::uint64_t decoding = file_bytes + s.picture + 4 * s.pixels;
  if (direct) return kBaseBytes + std::max(decoding, 2 * s.picture);
  const std::uint64_t colours = 3 * s.picture + kMapBytesACell * s.pixels;
  const std::uint64_t census = s.picture + 2 * kMapBytesACell * s.pixels + census_bytes(s.colours);
  return kBaseBytes + std::max({decoding, colours, census});
}

// extra_a_colour: what the command keeps a colour beside the census tables.
std::uint64_t maps_phase(const Sizes& s, int maps, std::uint64_t extra_a_colour) {
  return kBaseBytes + s.picture + 2 * kMapBytesACell * s.pixels + (kTableBytesAColour + extra_a_colour) * s.colours +
         kMapBytesACell * s.pixels * static_cast<std::uint64_t>(maps);
}

// The tallies of cells by colour held at once: the workers a plan's tally is
// split over each count colours in a block of their own, at most as many as
// one per eight cells a colour allows (tally_table_art).
std::uint64_t tallies_held(const TableArtOptions& o, const Sizes& s) {
  const std::uint64_t workers = static_cast<std::uint64_t>(std::max(o.threads, 1));
  if (s.colours == 0) return 1;
  return std::min(workers, 1 + s.pixels / 8 / s.colours);
}

// The span maps a plan's own maps add to the run maps.
int own_maps(int plan) {
  switch (plan) {
    case 3:
    case 4:
    case 8:
    case 9: return 2;
    case 6:
    case 7: return 1;
    default: return 0;  // plans 1 and 2 read the run maps, the unmerged table none
  }
}

std::uint64_t file_size_of(const std::string& input) {
  std::error_code fault;
  const std::uintmax_t size = input.empty() ? 0 : std::filesystem::file_size(input, fault);
  return fault ? 0 : static_cast<std::uint64_t>(size);
}

std::string input_name(const std::string& input) { return input.empty() ? "sample picture" : input; }

}  // namespace

std::uint64_t default_max_memory() {
  static const std::uint64_t bytes = machine_memory() / 4 * 3;
  return bytes;
}

void set_max_memory(std::uint64_t bytes) { g_max_memory = bytes; }
std::uint64_t max_memory() { return g_max_memory != 0 ? g_max_memory : default_max_memory(); }

std::optional<std::uint64_t> parse_byte_count(std::string_view text) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K': unit = 1'000; break;
      case 'M': unit = 1'000'000; break;
      case 'G': unit = 1'000'000'000; break;
      default: break;
    }
  }
  if (unit != 1) text.remove_suffix(1);
  std::uint64_t count = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || fault != std::errc() || end != text.data() + text.size() ||
      count > std::numeric_limits<std::uint64_t>::max() / unit)
    return std::nullopt;
  return count * unit;
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

int table_art_maps_held(const TableArtOptions& o) {
  if (o.direct) return 0;
  constexpr int kRunMaps = 2;  // made first, kept while a plan is made from them
  if (o.plan != kAutoPlan) return kRunMaps + own_maps(o.plan);
  // The plans in the order they are counted, one at a time: a plan's maps
  // are made beside those of the smallest page of the plans before; released
  // maps are reused, so the most held at once is what stays allocated.
  constexpr int kCounted[] = {8, 9, 3, 4, 6, 7, 1, 2, kUnmergedPlan};
  int most = kRunMaps, kept = 0;
  for (const int plan : kCounted) {
    most = std::max(most, kRunMaps + kept + own_maps(plan));
    kept = std::max(kept, own_maps(plan));
  }
  return most;
}

MemoryEstimate table_art_memory(const TableArtOptions& o, int w, int h, std::uint64_t file_bytes,
                                std::uint64_t colours) {
  const Sizes s = sizes_of(w, h, colours);
  MemoryEstimate e;
  e.before_maps = before_maps(s, file_bytes, o.direct);
  e.maps =
      o.direct ? 0 : maps_phase(s, table_art_maps_held(o), kFormBytesAColour + kTallyBytesAColour * tallies_held(o, s));
  return e;
}

MemoryEstimate font_art_memory(const FontArtOptions& o, int w, int h, std::uint64_t file_bytes, std::uint64_t colours) {
  const Sizes s = sizes_of(w, h, colours);
  MemoryEstimate e;
  e.before_maps = before_maps(s, file_bytes, o.direct);
  e.maps = o.direct ? 0 : maps_phase(s, 2, 0);  // the character counts and the nesting marks
  return e;
}

std::string memory_refusal(const MemoryEstimate& e, int w, int h) {
  if (e.most() <= max_memory()) return {};
  return "picture too large for the memory limit (" + std::to_string(w) + " x " + std::to_string(h) + " needs about " +
         megabytes(e.most()) + " before its page; the limit is " + megabytes(max_memory()) + ", --max-memory)";
}

namespace {

std::uint64_t g_colours = 0;  // counted for this conversion, 0: not yet

// The colours counted, or as many as there can be when they were not.
std::uint64_t colours_for_pages() { return g_colours != 0 ? g_colours : std::numeric_limits<std::uint64_t>::max(); }

template <typename Options, typename Estimate>
std::string colours_refusal(const Options& o, int w, int h, std::int32_t colours, Estimate estimate) {
  g_colours = static_cast<std::uint64_t>(std::max(colours, 1));
  const MemoryEstimate e = estimate(o, w, h, file_size_of(o.input), g_colours);
  if (e.most() <= max_memory()) return {};
  return input_name(o.input) + ": picture too large for the memory limit (" + std::to_string(w) + " x " +
         std::to_string(h) + " in " + std::to_string(g_colours) + " colours needs about " + megabytes(e.most()) +
         " before its page; the limit is " + megabytes(max_memory()) + ", --max-memory; --reduce makes fewer colours)";
}

// The direct writers hold the picture, its screen and the page, which is
// copied (copies times in all) on its way to the file.
std::string direct_refusal(const std::string& input, int w, int h, std::uint64_t capacity, std::uint64_t copies) {
  const std::uint64_t pictures = 2 * sizes_of(w, h, 0).picture;
  if (kBaseBytes + pictures + copies * capacity <= max_memory()) return {};
  return input_name(input) + ": page too large for the memory limit (" + megabytes(capacity) + ", held " +
         std::to_string(copies) + " times on its way to the file, beside the picture's " + megabytes(pictures) +
         "; the limit is " + megabytes(max_memory()) + ", --max-memory)";
}

}  // namespace

std::string colours_refusal(const TableArtOptions& o, int w, int h, std::int32_t colours) {
  return colours_refusal(o, w, h, colours, table_art_memory);
}
std::string colours_refusal(const FontArtOptions& o, int w, int h, std::int32_t colours) {
  return colours_refusal(o, w, h, colours, font_art_memory);
}

std::string direct_page_refusal(const TableArtOptions& o, int w, int h, std::uint64_t capacity) {
  return direct_refusal(o.input, w, h, capacity, 2);  // the variable and the text taken from it
}
std::string direct_page_refusal(const FontArtOptions& o, int w, int h, std::uint64_t capacity) {
  return direct_refusal(o.input, w, h, capacity, 3);  // and the text grown by the closing tags
}

void check_memory_when_reading(const TableArtOptions& o) {
  const std::uint64_t file_bytes = file_size_of(o.input);
  io::set_size_check(
      [o, file_bytes](int w, int h) { return memory_refusal(table_art_memory(o, w, h, file_bytes, 0), w, h); });
}

void check_memory_when_reading(const FontArtOptions& o) {
  const std::uint64_t file_bytes = file_size_of(o.input);
  io::set_size_check(
      [o, file_bytes](int w, int h) { return memory_refusal(font_art_memory(o, w, h, file_bytes, 0), w, h); });
}

std::uint64_t table_page_room(const TableArtOptions& o, int w, int h) {
  const std::uint64_t maps = table_art_memory(o, w, h, 0, colours_for_pages()).maps;
  return max_memory() > maps ? max_memory() - maps : 0;
}

std::string font_page_refusal(const FontArtOptions& o, int w, int h, std::uint64_t capacity) {
  const std::uint64_t maps = font_art_memory(o, w, h, 0, colours_for_pages()).maps;
  if (maps + capacity <= max_memory()) return {};
  return input_name(o.input) + ": page too large for the memory limit (" + megabytes(capacity) + " beside its maps' " +
         megabytes(maps) + "; the limit is " + megabytes(max_memory()) +
         ", --max-memory; --reduce or --classes make a smaller page)";
}

}  // namespace tessera::cli
