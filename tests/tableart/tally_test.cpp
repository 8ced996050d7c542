// A plan's tally with the texts of a form gives the length the counting pass
// measures, for every layout, quote, end-tag choice, class mode and
// threshold; and it refuses what the counting pass refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colortext/colortext.hpp"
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
    if (want.status != kDone) continue;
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
