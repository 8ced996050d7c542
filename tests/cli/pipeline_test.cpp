// The tool's art pipeline: which plans the table-art page may use, how the
// options fill the commands' parameter arrays, the class alphabets, the room
// the output variables get, and the page text around the commands' output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/font_art.hpp"
#include "cli/page.hpp"
#include "cli/picture_io.hpp"
#include "cli/pipeline.hpp"
#include "cli/table_art.hpp"
#include "color/modes.hpp"
#include "host/parallel.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using cli::PlanMaps;
using Map = std::vector<std::int32_t>;

// A W x H map from its rows, top row first (maps are stored column by column).
Map map_of(const std::vector<std::vector<std::int32_t>>& rows) {
  const std::size_t h = rows.size(), w = rows[0].size();
  Map m(w * h);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) m[x * h + y] = rows[y][x];
  return m;
}

TEST(TableArtPlans, ExactOnlyWhenEveryColumnAndRowHoldsASingleCell) {
  // 3 x 2 maps. A plan of horizontal runs (colspan only): "121" in the top
  // row starts a cell of colspan 2 at x = 0.
  const Map run_top = map_of({{2, 0, 1}, {1, 1, 1}});    // column 1 holds (1, 1)
  const Map runs_both = map_of({{2, 0, 1}, {2, 0, 1}});  // column 0 holds only cells of colspan 2
  const Map ones = map_of({{1, 1, 1}, {1, 1, 1}});
  const Map tall = map_of({{2, 1, 1}, {0, 1, 1}});      // rowspans: (0, 0) spans both rows
  const Map all_tall = map_of({{2, 2, 2}, {0, 0, 0}});  // row 0 holds only cells of rowspan 2
  const Map block_cs = map_of({{3, 0, 0}, {0, 0, 0}});  // plan A: one cell for all six
  const Map block_rs = map_of({{2, 1, 1}, {0, 1, 1}});
  struct Case {
    const char* what;
    int plan, layout;
    PlanMaps maps;
    bool exact;
    const char* why;  // a part of the reason, when not exact
  };
  const Case cases[] = {
      {"runs leave a single cell in every column", 1, 0, {run_top, run_top, {}}, true, ""},
      {"no single cell in column 0", 1, 0, {runs_both, runs_both, {}}, false, "column 0 holds no cell of colspan 1"},
      {"vertical runs, a single cell in every row", 2, 0, {tall, {}, tall}, true, ""},
      {"vertical runs, none in row 0", 2, 0, {all_tall, {}, all_tall}, false, "row 0 holds no cell of rowspan 1"},
      {"plan A of one block", 3, 0, {block_cs, block_cs, block_rs}, false, "column 0"},
      {"plan B with single cells", 4, 0, {ones, ones, ones}, true, ""},
      {"plans 6 to 9 are always exact", 8, 0, {block_cs, block_cs, block_rs}, true, ""},
      {"so is plan 9", 9, 2, {block_cs, block_cs, block_rs}, true, ""},
      {"and the unmerged table", 0, 0, {}, true, ""},
      {"plan 5 is the unmerged table", 5, 3, {}, true, ""},
      {"layout 3: plan 1 is exact", 1, 3, {runs_both, runs_both, {}}, true, ""},
      {"layout 3: plan 6 sizes only the full row", 6, 3, {ones, ones, {}}, false, "full row"},
      {"layout 3: rowspans cannot cross tables", 8, 3, {ones, ones, ones}, false, "spans rows"},
      {"layout 3: nor in plan 2", 2, 3, {ones, {}, ones}, false, "spans rows"},
  };
  for (const Case& c : cases) {
    const cli::PlanCheck check = cli::check_plan(c.plan, c.layout, 3, 2, c.maps);
    EXPECT_EQ(check.exact, c.exact) << c.what;
    EXPECT_NE(check.why.find(c.why), std::string::npos) << c.what << ": " << check.why;
  }
}

TEST(TableArtPlans, AutoComparesTheExactPlansAndTheUnmergedTable) {
  // Plans 1 and 3 exact by their maps, 2 and 4 not.
  const Map ok = map_of({{1, 1}, {1, 1}});
  const Map covered = map_of({{2, 0}, {1, 1}});
  const Map tall = map_of({{2, 2}, {0, 0}});
  const std::map<int, PlanMaps> maps = {
      {1, {ok, ok, {}}}, {2, {tall, {}, tall}}, {3, {ok, ok, ok}}, {4, {covered, covered, tall}},
      {6, {ok, ok, {}}}, {7, {ok, {}, ok}},     {8, {ok, ok, ok}}, {9, {ok, ok, ok}}};
  auto maps_of = [&](int plan) { return maps.at(plan); };
  EXPECT_EQ(cli::auto_plans(0, 2, 2, maps_of), (std::vector<int>{1, 3, 6, 7, 8, 9, 0}));
  EXPECT_EQ(cli::auto_plans(3, 2, 2, maps_of), (std::vector<int>{1, 0}));
  EXPECT_EQ(cli::plan_cells(2, 2, maps.at(4)), 3);
  EXPECT_EQ(cli::plan_cells(2, 2, PlanMaps{}), 4) << "the unmerged table writes every cell";
}

TEST(TableArtPlans, MapNamesAndModesComeFromTheLibrary) {
  // The maps each plan reads, as the plan field states them.
  struct Case {
    int plan;
    const char *governing, *colspan, *rowspan;
  };
  const Case cases[] = {
      {1, "h_runs", "h_runs", nullptr},
      {2, "v_runs", nullptr, "v_runs"},
      {3, "a_colspan", "a_colspan", "a_rowspan"},
      {4, "b_rowspan", "b_colspan", "b_rowspan"},
      {6, "colspan_only", "colspan_only", nullptr},
      {7, "rowspan_only", nullptr, "rowspan_only"},
      {8, "c_colspan", "c_colspan", "c_rowspan"},
      {9, "d_rowspan", "d_colspan", "d_rowspan"},
      {5, nullptr, nullptr, nullptr},
      {0, nullptr, nullptr, nullptr},
  };
  const auto same = [](const char* a, const char* b) { return a == b || (a && b && std::string_view(a) == b); };
  for (const Case& c : cases) {
    const cli::PlanMapNames names = cli::plan_map_names(c.plan);
    EXPECT_TRUE(same(names.governing, c.governing)) << c.plan;
    EXPECT_TRUE(same(names.colspan, c.colspan)) << c.plan;
    EXPECT_TRUE(same(names.rowspan, c.rowspan)) << c.plan;
  }
  // The colour modes the tool accepts are those the library reduces by.
  for (int mode = -300; mode <= 300; ++mode)
    EXPECT_EQ(cli::is_colour_mode(mode), mode == 0 || color::find_colour_mode(mode).has_value()) << mode;
}

TEST(TableArtOptions, FillTheParameterArray) {
  // Elements of Convert_TableArt's parameter array that the options set.
  struct Case {
    const char* what;
    std::function<void(cli::TableArtOptions&)> set;
    int plan;
    std::map<std::size_t, std::int32_t> want;
  };
  const Case cases[] = {
      {"defaults",
       [](cli::TableArtOptions&) {},
       8,
       {{0, 5},
        {1, 4},
        {2, 8},
        {3, 0x123456},
        {4, 0},
        {5, 0},
        {6, 0},
        {7, 0},
        {8, 0},
        {9, 1},
        {10, 1},
        {11, 1},
        {12, 1},
        {13, 0},
        {14, 0},
        {16, 0},
        {18, 0},
        {19, 0},
        {20, 0},
        {21, 0},
        {22, 2},
        {23, 3},
        {24, 4},
        {25, 0},
        {26, cli::kActiveScreen},
        {27, cli::kProgressWindow}}},
      {"unmerged plans are 0", [](cli::TableArtOptions&) {}, 5, {{2, 0}}},
      {"colours and classes",
       [](cli::TableArtOptions& o) {
         o.names = 2;
         o.no_hash = true;
         o.classes = 1;
         o.class_threshold = 9;
       },
       1,
       {{2, 1}, {4, 2}, {5, 1}, {6, 1}, {24, 9}}},
      {"markup",
       [](cli::TableArtOptions& o) {
         o.cell = 3;
         o.filler = 3;
         o.border = true;
         o.omit_end_tags = true;
         o.layout = 2;
       },
       0,
       {{7, 3}, {8, 1}, {10, 3}, {12, 3}, {18, 1}, {25, 2}, {13, 0}}},
      {"corrected sizes, padding and spacing not given",
       [](cli::TableArtOptions& o) { o.corrected = true; },
       0,
       {{13, 1}, {14, 0}, {16, 0}}},
      {"padding given, spacing not",
       [](cli::TableArtOptions& o) { o.padding = 0; },
       0,
       {{13, 1}, {14, 1}, {15, 0}, {16, 0}}},
      {"spacing given", [](cli::TableArtOptions& o) { o.spacing = 5; }, 0, {{13, 1}, {14, 0}, {16, 1}, {17, 5}}},
  };
  for (const Case& c : cases) {
    cli::TableArtOptions o;
    c.set(o);
    const std::vector<std::int32_t> p = cli::table_art_params(o, 5, 4, c.plan, 0x123456, 2, 3);
    ASSERT_EQ(p.size(), 28u) << c.what;
    for (const auto& [element, value] : c.want) EXPECT_EQ(p[element], value) << c.what << ", element " << element;
  }
}

TEST(TableArtOptions, PaddingAndSpacingSizeTheTable) {
  // The table tag says the padding and spacing the sizes were corrected for,
  // and the table is as wide as its cells: W x (cell + 2p) + (W + 1) x s.
  struct Case {
    bool corrected;
    std::optional<int> padding, spacing;
    bool want_corrected;
    int want_padding, want_spacing;
    std::int64_t want_width;  // 10 cells of 4 pixels
  };
  const Case cases[] = {
      {false, {}, {}, false, 0, 0, 40},    {true, {}, {}, true, 1, 2, 10 * 6 + 11 * 2},
      {false, 0, {}, true, 0, 2, 40 + 22}, {false, {}, 0, true, 1, 0, 60},
      {false, 3, 1, true, 3, 1, 100 + 11},
  };
  for (const Case& c : cases) {
    cli::TableArtOptions o;
    o.cell = 4;
    o.corrected = c.corrected;
    o.padding = c.padding;
    o.spacing = c.spacing;
    const cli::CellBox box = cli::cell_box(o);
    EXPECT_EQ(box.corrected, c.want_corrected);
    EXPECT_EQ(box.padding, c.want_padding);
    EXPECT_EQ(box.spacing, c.want_spacing);
    EXPECT_EQ(cli::table_width(o, 10), c.want_width);
  }
}

TEST(FontArtOptions, FillTheParameterArrays) {
  cli::FontArtOptions o;
  EXPECT_EQ(cli::font_art_params(o, 7, 3, 0xABCDEF),
            (std::vector<std::int32_t>{7, 3, 0xABCDEF, 0, 0, 0, 4, 0, cli::kActiveScreen, cli::kProgressWindow, 0}));
  o.names = 1;
  o.no_hash = true;
  o.classes = 2;
  o.class_threshold = 1;
  o.one_line = true;
  o.solid = true;
  o.reduction = {216, 2};
  EXPECT_EQ(cli::font_art_params(o, 7, 3, 0),
            (std::vector<std::int32_t>{7, 3, 0, 1, 1, 2, 1, 1, cli::kActiveScreen, cli::kProgressWindow, 1}));
  EXPECT_EQ(cli::direct_font_art_params(o, 7, 3),
            (std::vector<std::int32_t>{cli::kSourceScreen, 7, 3, 216, 2, 1, 1, cli::kProgressWindow}));
}

TEST(ClassAlphabets, MakeValidCssClassNames) {
  // Lengths as the class modes need them; distinct characters; every
  // character an identifier character (ASCII letter, digit, "-", "_" or a
  // byte of a Latin-1 letter); no first letter a digit or "-".
  struct Case {
    int mode;
    std::size_t digits, letters;
    const char* charset;
  };
  for (const Case& c : {Case{1, 37, 27, "utf-8"}, Case{2, 101, 90, "windows-1252"}, Case{7, 101, 90, "windows-1252"}}) {
    const cli::ClassAlphabets a = cli::class_alphabets(c.mode);
    EXPECT_EQ(a.digits.size(), c.digits);
    EXPECT_EQ(a.letters.size(), c.letters);
    EXPECT_EQ(cli::page_charset(c.mode), c.charset);
    for (const std::string_view alphabet : {a.digits, a.letters}) {
      EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), alphabet.size()) << alphabet;
      for (const char ch : alphabet) {
        const auto b = static_cast<unsigned char>(ch);
        const bool latin1_letter = b >= 0xC0 && b != 0xD7 && b != 0xF7;
        EXPECT_TRUE(std::isalnum(b) || ch == '-' || ch == '_' || latin1_letter) << int(b);
      }
    }
    for (const char ch : a.letters) EXPECT_TRUE(!std::isdigit(static_cast<unsigned char>(ch)) && ch != '-');
  }
  EXPECT_EQ(cli::page_charset(0), "utf-8");
}

TEST(PagePieces, EscapesAndColours) {
  EXPECT_EQ(cli::html_escape("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(cli::html_escape("\xC3\xA4\xE2\x96\x88x"), "\xC3\xA4\xE2\x96\x88x") << "kept in a UTF-8 page";
  EXPECT_EQ(cli::html_escape("\xC3\xA4\xE2\x96\x88x", true), "&#228;&#9608;x");
  EXPECT_EQ(cli::html_escape("\xFF\xC3", true), "&#65533;&#65533;") << "bytes that are no UTF-8";
  EXPECT_EQ(cli::css_colour(0x0A0B0C), "#0a0b0c");
  EXPECT_EQ(cli::colour_of_text("f4f1ea"), 0xF4F1EA);
  EXPECT_EQ(cli::colour_of_text("F4F1EA"), std::nullopt);
  EXPECT_EQ(cli::colour_of_text("f4f1e"), std::nullopt);
  EXPECT_EQ(cli::distinct_colours(std::vector<std::int32_t>{1, 2, 1, 0x1000001, 2}), 2) << "24-bit colours";
  EXPECT_EQ(cli::distinct_colours(std::vector<std::int32_t>{}), 0);
}

// Split over workers, colours met by several of them are counted once.
TEST(PagePieces, DistinctColoursOverWorkers) {
  test::Prng rng(12);
  std::vector<std::int32_t> colours(50'001);
  std::set<std::int32_t> want;
  for (std::int32_t& c : colours) {
    c = static_cast<std::int32_t>(rng.below(3000) * 5003 | rng.below(4) << 24);
    want.insert(c & 0xFFFFFF);
  }
  for (const int workers : {1, 2, 7}) {
    const ScopedWorkers split(workers);
    EXPECT_EQ(cli::distinct_colours(colours), static_cast<std::int32_t>(want.size())) << workers << " workers";
  }
}

// The output and scratch variables, sized by the library's counting passes,
// hold what Convert_TableArt and Convert_FontArt write with every option that
// lengthens their text: the tool refuses nothing on a picture whose cells all
// differ from their neighbours.
TEST(ArtRooms, HoldTheLongestText) {
  char dir_template[] = "/tmp/tessera-pipeline-XXXXXX";
  const std::filesystem::path dir = mkdtemp(dir_template);
  // Every cell a different colour, so every plan writes every cell.
  Runtime rt;
  rt.add_screen(1, 31, 9);
  std::vector<std::uint32_t> colours(31 * 9);
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = static_cast<std::uint32_t>(i * 0x010305 + 0x808080) & 0xFFFFFF;
  rt.set_picture(1, colours);
  std::string error;
  const std::filesystem::path picture = dir / "in.png";
  ASSERT_TRUE(io::write_picture(picture, io::picture_of_screen(rt, 1), error)) << error;

  for (const int plan : {cli::kAutoPlan, 1, 3, 6, 8, 0})
    for (const int layout : {0, 2, 3}) {
      cli::TableArtOptions o;
      o.input = picture.string();
      o.output = (dir / "t.html").string();
      o.plan = plan;
      o.layout = layout;
      o.cell = 64;
      o.filler = 3;
      o.border = true;
      o.names = 2;
      o.quote = "'";
      o.padding = 64;
      o.spacing = 64;
      ASSERT_EQ(cli::run_table_art(o), 0) << "plan " << plan << ", layout " << layout;
    }
  for (const bool solid : {false, true}) {
    cli::FontArtOptions o;
    o.input = picture.string();
    o.output = (dir / "f.html").string();
    o.names = 2;
    o.solid = solid;
    o.quote = "'";
    o.character = "\xE2\x96\x88";
    ASSERT_EQ(cli::run_font_art(o), 0);
    o.classes = 2;
    o.class_threshold = 1;
    ASSERT_EQ(cli::run_font_art(o), 0);
  }
  std::filesystem::remove_all(dir);
}

// A page larger than a script variable holds is written to its file row by
// row: the same bytes as the page written whole. The limit is lowered so
// that a small picture takes that path.
TEST(ArtRooms, APageBeyondAVariableIsWrittenRowByRow) {
  char dir_template[] = "/tmp/tessera-pipeline-XXXXXX";
  const std::filesystem::path dir = mkdtemp(dir_template);
  Runtime rt;
  rt.add_screen(1, 23, 17);
  test::Prng rng(7);
  std::vector<std::uint32_t> colours(23 * 17);
  for (auto& c : colours) c = rng.below(3) == 0 ? 0x336699u : rng.below(5) * 0x102030u;
  rt.set_picture(1, colours);
  std::string error;
  const std::filesystem::path picture = dir / "in.png";
  ASSERT_TRUE(io::write_picture(picture, io::picture_of_screen(rt, 1), error)) << error;
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (const int plan : {cli::kAutoPlan, 4, 9, 0})
    for (const int classes : {0, 1}) {
      cli::TableArtOptions o;
      o.input = picture.string();
      o.plan = plan;
      o.classes = classes;
      o.layout = plan == 0 ? 2 : 0;
      o.output = (dir / "whole.html").string();
      ASSERT_EQ(cli::run_table_art(o), 0);
      o.output = (dir / "rows.html").string();
      o.variable_limit = 100;
      ASSERT_EQ(cli::run_table_art(o), 0);
      const std::string whole = read(dir / "whole.html");
      EXPECT_GT(whole.size(), 1000u);
      EXPECT_EQ(read(dir / "rows.html"), whole) << "plan " << plan << " classes " << classes;
    }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 3)
      << "no temporary file is left";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessera
