// A plan's tally with the texts of a form gives the length the counting pass
// measures, for every layout, quote, end-tag choice, class mode and
// threshold; and it refuses what the counting pass refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colortext/colortext.hpp"
#include "host/alloc.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"
#include "tableart/tally.hpp"

namespace tessera {
namespace {

using namespace tableart;

const std::string kDigits = "0123456789abcdefghijklmnopqrstuvwxyz-";
const std::string kLetters = "abcdefghijklmnopqrstuvwxyz_";

// Position of a field of Convert_TableArt's parameter array, by name.
std::size_t field(std::string_view name) {
  std::size_t k = 0;
  while (std::string_view(kConvertTableArtFields[k].name) != name) ++k;
  return k;
}

IntArray ints(const std::vector<std::int32_t>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

// The colour or class attribute of a cell of colour index i, as the writer
// makes it.
std::uint64_t colour_attribute(const TableArtJob& job, std::int32_t value, std::int32_t i) {
  const TableArtOptions& o = job.options;
  const TableArtTexts& t = job.texts;
  if (o.class_mode != 0 && job.maps.counts[i] >= o.class_threshold)
    return t[kClassHead].size() + t[kClassTail].size() +
           colortext::class_name_length(o.class_mode, job.maps.ranks[i], kDigits.size(), kLetters.size());
  const std::string_view name = o.name_mode == 0
                                    ? std::string_view{}
                                    : colortext::short_name_of_value(o.name_mode, static_cast<std::uint32_t>(value));
  return t[kColourHead].size() + t[kColourTail].size() +
         (name.empty() ? (o.no_hash ? 0 : 1) + colortext::kColourDigitCount : name.size());
}

// Every count of two tallies.
void expect_same_tally(const TableArtTally& a, const TableArtTally& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.rows, b.rows) << what;
  EXPECT_EQ(a.cells, b.cells) << what;
  EXPECT_EQ(a.colspans, b.colspans) << what;
  EXPECT_EQ(a.colspan_digits, b.colspan_digits) << what;
  EXPECT_EQ(a.rowspans, b.rowspans) << what;
  EXPECT_EQ(a.rowspan_digits, b.rowspan_digits) << what;
  EXPECT_EQ(a.widths, b.widths) << what;
  EXPECT_EQ(a.width_digits, b.width_digits) << what;
  EXPECT_EQ(a.heights, b.heights) << what;
  EXPECT_EQ(a.height_digits, b.height_digits) << what;
  EXPECT_EQ(a.coloured_cells, b.coloured_cells) << what;
  EXPECT_EQ(a.stopped, b.stopped) << what;
}

TEST(TableArtTally, GivesTheCountedLengthOfEveryForm) {
  test::Prng rng(1414);
  const std::int32_t palette[] = {0xFFFFFF, 0x00FFFF, 0xFF0000, 0x112233, 0xFFD700, 0};
  for (int round = 0; round < 2000; ++round) {
    const int w = 1 + static_cast<int>(rng.below(7));
    const int h = round % 9 == 0 ? 17 + static_cast<int>(rng.below(20)) : 1 + static_cast<int>(rng.below(5));
    const std::size_t cells = static_cast<std::size_t>(w * h);
    std::vector<std::int32_t> p(kTableArtFieldCount, 0);
    const auto set = [&](const char* name, std::int32_t v) { p[field(name)] = v; };
    set("width", w);
    set("height", h);
    set("plan", static_cast<std::int32_t>(rng.below(10)));
    set("page_colour", rng.below(2) == 0 ? 0xFFFFFF : 0x112233);
    set("name_mode", static_cast<std::int32_t>(rng.below(3)));
    set("no_hash", static_cast<std::int32_t>(rng.below(2)));
    set("class_mode", static_cast<std::int32_t>(rng.below(3)));
    set("filler", static_cast<std::int32_t>(rng.below(4)));
    set("omit_end_tags", static_cast<std::int32_t>(rng.below(2)));
    set("width_switch", static_cast<std::int32_t>(rng.below(3)));
    set("cell_width", static_cast<std::int32_t>(rng.below(12)));
    set("height_switch", static_cast<std::int32_t>(rng.below(3)));
    set("cell_height", static_cast<std::int32_t>(rng.below(200)));
    set("corrected", static_cast<std::int32_t>(rng.below(2)));
    set("padding_given", 1);
    set("cell_padding", static_cast<std::int32_t>(rng.below(4)));
    set("full_row", static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(h))));
    set("full_column", static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(w))));
    set("class_threshold", static_cast<std::int32_t>(rng.below(5)));
    set("layout", static_cast<std::int32_t>(rng.below(4)));
    const TableArtOptions o = table_art_options(p.data());

    // Colours by index (index i has colour palette[i]); spans up to 12.
    std::vector<std::int32_t> index(cells), colour(cells), governing(cells), spans(cells);
    for (std::size_t k = 0; k < cells; ++k) {
      index[k] = static_cast<std::int32_t>(rng.below(6));
      colour[k] = palette[index[k]];
      governing[k] = static_cast<std::int32_t>(rng.below(4));
      // Now and then a span beyond the counted bins, or not a span at all.
      const std::int32_t odd[] = {255, 256, 300, 70000, -3};
      spans[k] = rng.below(25) == 0 ? odd[rng.below(5)] : static_cast<std::int32_t>(rng.below(13));
    }
    // Names of one to three characters in base 37; the base-101 names that
    // these alphabets can make.
    const std::vector<std::int32_t> ranks = o.class_mode == 1 ? std::vector<std::int32_t>{0, 3, 27, 988, 1, 40000}
                                                              : std::vector<std::int32_t>{0, 3, 20, 26, 1, 5};
    std::vector<std::int32_t> counts(6);
    for (std::int32_t& c : counts) c = static_cast<std::int32_t>(rng.below(5));

    const std::string quote = rng.below(2) == 0 ? "" : "'";
    const TableArtStrings strings{rng.below(3) == 0 ? "<table>" : "", "td", quote};
    std::vector<char> store(table_art_texts_size(o, strings));
    TableArtJob job;
    job.options = o;
    job.plan = plan_layout(o.plan);
    job.texts = make_table_art_texts(o, strings, store.data());
    job.maps.colour = ints(colour);
    if (job.plan.governing >= 0) job.maps.governing = ints(governing);
    if (job.plan.colspan >= 0) job.maps.colspan = ints(job.plan.colspan == job.plan.governing ? governing : spans);
    if (job.plan.rowspan >= 0) job.maps.rowspan = ints(job.plan.rowspan == job.plan.governing ? governing : spans);
    job.maps.index = ints(index);
    job.maps.ranks = ints(ranks);
    job.maps.counts = ints(counts);
    job.maps.digits = {kDigits.c_str(), static_cast<std::int64_t>(kDigits.size() + 1)};
    job.maps.letters = {kLetters.c_str(), static_cast<std::int64_t>(kLetters.size() + 1)};

    const TableArtSize want = measure_table_art(job);
    std::vector<std::uint64_t> coloured(6);
    const TableArtTally tally = tally_table_art(job, coloured);
    ASSERT_EQ(tally.status, want.status) << "round " << round;
    // Split over the columns, the tally and the colours' counts are the same.
    for (const int workers : {2, 7}) {
      std::vector<std::uint64_t> split_coloured(6);
      const TableArtTally split = tally_table_art(job, split_coloured, {}, workers);
      const std::string what = "round " + std::to_string(round) + ", " + std::to_string(workers) + " workers";
      expect_same_tally(split, tally, what);
      if (tally.status == kDone) {
        EXPECT_EQ(split_coloured, coloured) << what;
      }
    }
    if (want.status != kDone) continue;
    // The scratch the tool sizes without a count holds the longest piece.
    std::uint64_t colour_chars = 0;
    for (std::int32_t i = 0; i < 6; ++i) {
      const std::string_view name =
          o.name_mode == 0 ? std::string_view{}
                           : colortext::short_name_of_value(o.name_mode, static_cast<std::uint32_t>(palette[i]));
      colour_chars = std::max<std::uint64_t>(
          colour_chars, name.empty() ? (o.no_hash ? 0 : 1) + colortext::kColourDigitCount : name.size());
    }
    EXPECT_GE(longest_piece_bound(job.texts, colour_chars), want.longest_piece) << "round " << round;
    // A stop that never ends the walk, asked after every column, changes
    // nothing; one that ends it at once leaves counts no larger.
    struct Asked {
      int times = 0;
      bool end = false;
    };
    for (const bool end : {false, true}) {
      Asked asked{0, end};
      const TallyStop stop{[](void* c, const TableArtTally&) {
                             Asked& a = *static_cast<Asked*>(c);
                             ++a.times;
                             return a.end;
                           },
                           &asked, 1};
      std::vector<std::uint64_t> coloured_so_far(6);
      const TableArtTally s = tally_table_art(job, coloured_so_far, stop);
      ASSERT_EQ(s.status, kDone) << "round " << round;
      EXPECT_EQ(asked.times, end ? std::min(w - 1, 1) : w - 1) << "round " << round;
      EXPECT_EQ(s.stopped, end && w > 1) << "round " << round;
      if (!s.stopped) {
        EXPECT_EQ(tallied_rows_bytes(s, o, job.texts), tallied_rows_bytes(tally, o, job.texts)) << "round " << round;
        EXPECT_EQ(coloured_so_far, coloured) << "round " << round;
      } else {
        EXPECT_LE(s.cells, tally.cells) << "round " << round;
        EXPECT_LE(s.coloured_cells, tally.coloured_cells) << "round " << round;
        EXPECT_LE(tallied_rows_bytes(s, o, job.texts), tallied_rows_bytes(tally, o, job.texts)) << "round " << round;
      }
    }
    std::uint64_t got = tallied_rows_bytes(tally, o, job.texts);
    for (std::int32_t i = 0; i < 6; ++i)
      got += coloured[static_cast<std::size_t>(i)] * colour_attribute(job, palette[i], i);
    ASSERT_EQ(got, want.appended) << "round " << round << ", plan " << o.plan << ", layout " << o.layout;
  }
}

// A picture wide enough that every worker of a split asks the stop: its
// tally with a stop that never ends the walk is the tally without one; a stop
// that ends it at once is asked once and leaves counts no larger; a refusal
// found at a check ends it; and a split whose memory cannot be had is made
// by one worker with the same result.
TEST(TableArtTally, SplitOverWorkersAsksTheStopSoundly) {
  const int w = 61, h = 9;
  const std::size_t cells = static_cast<std::size_t>(w * h);
  std::vector<std::int32_t> p(kTableArtFieldCount, 0);
  p[field("width")] = w;
  p[field("height")] = h;
  p[field("plan")] = 3;
  p[field("page_colour")] = 2;
  p[field("width_switch")] = 1;
  p[field("cell_width")] = 3;
  p[field("height_switch")] = 1;
  p[field("cell_height")] = 3;
  test::Prng rng(77);
  std::vector<std::int32_t> colour(cells), index(cells), colspan(cells), rowspan(cells);
  for (std::size_t k = 0; k < cells; ++k) {
    index[k] = static_cast<std::int32_t>(rng.below(5));
    colour[k] = index[k];
    colspan[k] = static_cast<std::int32_t>(rng.below(3));
    rowspan[k] = static_cast<std::int32_t>(rng.below(300));
  }
  TableArtJob job;
  job.options = table_art_options(p.data());
  job.plan = plan_layout(3);
  job.maps.colour = ints(colour);
  job.maps.governing = ints(colspan);
  job.maps.colspan = ints(colspan);
  job.maps.rowspan = ints(rowspan);
  job.maps.index = ints(index);
  std::vector<std::uint64_t> want_coloured(5);
  const TableArtTally want = tally_table_art(job, want_coloured);
  ASSERT_EQ(want.status, kDone);
  ASSERT_GT(want.coloured_cells, 0u);

  struct Asked {
    std::uint64_t end_past = 0;  // ends the walk once the cells pass this
    int times = 0;
  };
  const auto asking = [](Asked& a) {
    return TallyStop{[](void* c, const TableArtTally& so_far) {
                       Asked& asked = *static_cast<Asked*>(c);
                       ++asked.times;
                       return so_far.cells > asked.end_past;
                     },
                     &a, 2 * h};
  };
  for (const int workers : {1, 2, 7}) {
    const std::string what = std::to_string(workers) + " workers";
    Asked never{want.cells};
    std::vector<std::uint64_t> coloured(5);
    expect_same_tally(tally_table_art(job, coloured, asking(never), workers), want, what);
    EXPECT_EQ(coloured, want_coloured) << what;
    EXPECT_GT(never.times, workers) << what;

    Asked at_once{0};
    const TableArtTally s = tally_table_art(job, coloured, asking(at_once), workers);
    EXPECT_EQ(s.status, kDone) << what;
    EXPECT_TRUE(s.stopped) << what;
    EXPECT_EQ(at_once.times, 1) << what;
    EXPECT_GT(s.cells, 0u) << what;
    EXPECT_LT(s.cells, want.cells) << what;
    EXPECT_LE(s.colspans, want.colspans) << what;
    EXPECT_LE(s.heights, want.heights) << what;

    // An index beyond the colours in the first column is refused at the
    // first check, and by a walk without stops at its end.
    std::vector<std::int32_t> bad_index = index;
    for (int y = 0; y < h; ++y)
      if (colspan[static_cast<std::size_t>(y)] != 0 && colour[static_cast<std::size_t>(y)] != 2)
        bad_index[static_cast<std::size_t>(y)] = 9;
    TableArtJob bad = job;
    bad.maps.index = ints(bad_index);
    Asked unasked{want.cells};
    EXPECT_EQ(tally_table_art(bad, coloured, asking(unasked), workers).status, kSizeMismatch) << what;
    EXPECT_EQ(tally_table_art(bad, coloured, {}, workers).status, kSizeMismatch) << what;

    for (long n = 1; n <= 2; ++n) {
      const FailNthAlloc failing(n);
      const TableArtTally one = tally_table_art(job, coloured, {}, workers);
      expect_same_tally(one, want, what + ", allocation " + std::to_string(n) + " failing");
      EXPECT_EQ(coloured, want_coloured) << what;
    }
  }
  EXPECT_EQ(live_work_blocks(), 0);
}

TEST(TableArtTally, RefusesWhatTheCountRefuses) {
  // 2 x 2, unmerged: every cell written, sizes by a width and height each.
  const std::vector<std::int32_t> colour = {1, 2, 3, 4}, index = {0, 1, 2, 3};
  std::vector<std::int32_t> p(kTableArtFieldCount, 0);
  p[field("width")] = 2;
  p[field("height")] = 2;
  p[field("width_switch")] = 1;
  p[field("cell_width")] = 5;
  struct Case {
    const char* what;
    std::vector<std::int32_t> colour, index;
    std::size_t coloured;
    std::int32_t cell_width;
    bool corrected;
  };
  const Case cases[] = {
      {"everything fits", colour, index, 4, 5, false},
      {"a short colour map", {1, 2, 3}, index, 4, 5, false},
      {"a short index map", colour, {0, 1, 2}, 4, 5, false},
      {"an index beyond the colours", colour, {0, 1, 2, 4}, 4, 5, false},
      {"a negative index", colour, {0, -1, 2, 3}, 4, 5, false},
      {"a width beyond 32 bits", colour, index, 4, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> q = p;
    q[field("cell_width")] = c.cell_width;
    q[field("corrected")] = c.corrected ? 1 : 0;
    TableArtJob job;
    job.options = table_art_options(q.data());
    job.plan = plan_layout(0);
    job.maps.colour = ints(c.colour);
    job.maps.index = ints(c.index);
    std::vector<std::uint64_t> coloured(c.coloured, 7);
    const TableArtTally t = tally_table_art(job, coloured);
    EXPECT_EQ(t.status, std::string(c.what) == "everything fits" ? kDone : kSizeMismatch) << c.what;
    if (t.status == kDone) {
      EXPECT_EQ(t.cells, 4u) << c.what;
      EXPECT_EQ(t.widths, 4u) << c.what;
      EXPECT_EQ(coloured, (std::vector<std::uint64_t>{1, 1, 1, 1})) << c.what;
    }
  }
}

}  // namespace
}  // namespace tessera
