// Table art and font art as a real browser draws them: the tool's pages,
// rendered by headless Chromium, must show the picture pixel for pixel, every
// pixel as a cell x cell block, with nothing drawn beside or below the table;
// solid font art must show every character cell's colour at its centre.
// Chromium is found as browser.hpp describes; without it the tests are
// skipped, or fail when the environment variable CI is set. With
// TESSERA_KEEP_BROWSER_FILES set, a failing run keeps its pages and
// screenshots and prints where.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tessera/runtime.hpp>

#include "browser/browser.hpp"
#include "cli/picture_io.hpp"
#include "cli/sample.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using test::file_text;
using test::picture_from;

namespace fs = std::filesystem;
using browser::rgb_at;

// What a page shows where it draws nothing.
constexpr std::uint32_t kPageBackground = 0xFFFFFF;
// Each frame leaves a margin right of and below the art, which must stay
// blank.
constexpr int kMargin = 7;

// Removes the directory afterwards, unless asked to keep it.
struct TempDir {
  fs::path path = browser::make_temp_dir("tessera-browser-");
  bool keep = false;
  ~TempDir() {
    std::error_code ec;
    if (!path.empty() && !keep) fs::remove_all(path, ec);
  }
};

std::string hex(std::uint32_t rgb) {
  char t[8];
  std::snprintf(t, sizeof t, "#%06x", static_cast<unsigned>(rgb));
  return t;
}

// Flat colours and long runs, different at top and bottom: a header band the
// full width, two blocks, a staircase of runs that lengthen row by row, a
// footer band.
io::Picture logo_picture() {
  return picture_from(72, 40, [](int x, int y) -> std::uint32_t {
    if (y < 5) return 0x1B2A49;
    if (y >= 36) return 0x2E8B57;
    if (y >= 9 && y < 30 && x >= 6 && x < 26) return 0xC62828;
    if (y >= 12 && y < 33 && x >= 30 + (y - 12) && x < 66) return 0xF9A825;
    if (y >= 20 && y < 24 && x >= 26 && x < 30) return 0x000000;
    return 0xF4F1EA;
  });
}

// Pixel art: colours from a small palette, each pixel repeating its left
// neighbour one time in three, so runs are mostly one to three pixels long.
io::Picture pixel_art_picture() {
  static constexpr std::uint32_t kPalette[] = {0x000000, 0xFFFFFF, 0xE53935, 0x43A047, 0x1E88E5, 0xFDD835};
  test::Prng rng(20240611);
  std::vector<std::uint32_t> colours(48 * 36);
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = i % 48 != 0 && rng.below(3) == 0 ? colours[i - 1] : kPalette[rng.below(6)];
  return picture_from(48, 36, [&](int x, int y) { return colours[static_cast<std::size_t>(y) * 48 + x]; });
}

io::Picture sample_picture() {
  std::string error;
  std::optional<io::Picture> p =
      io::decode_picture(cli::sample_png().data(), cli::sample_png().size(), "sample picture", error);
  EXPECT_TRUE(p) << error;
  return p ? std::move(*p) : io::Picture{};
}

// The picture as Get_Color reduces it (what the tool's pages must show when
// asked for that reduction).
io::Picture reduced(const io::Picture& picture, int mode, int dither) {
  Runtime rt;
  io::load_into_screen(rt, 3, picture);
  rt.add_screen(1, picture.width, picture.height);
  rt.set_active(1);
  rt.int_array("colours", static_cast<std::size_t>(picture.width) * picture.height, 0);
  EXPECT_EQ(rt.call("Get_Color", {Arg::val(3), Arg::val(mode), Arg::val(dither), Arg::var("colours")}), 0);
  return io::picture_of_screen(rt, 1);
}

// A test picture: the file the tool reads (empty: its sample picture), the
// tool arguments that reduce it, and what the page must show.
struct TestPicture {
  std::string name;
  fs::path file;
  std::vector<std::string> reduction;
  io::Picture shows;
};

// The three pictures, written into dir: the sample photo reduced by Get_Color
// with the given mode and dither method, the logo and the pixel art.
std::vector<TestPicture> test_pictures(const fs::path& dir, int mode, int dither) {
  const io::Picture photo = sample_picture();
  std::vector<TestPicture> pictures = {
      {"photo",
       {},
       {"--reduce", std::to_string(mode), "--dither", std::to_string(dither)},
       reduced(photo, mode, dither)},
      {"logo", dir / "logo.png", {}, logo_picture()},
      {"pixel art", dir / "pixel-art.png", {}, pixel_art_picture()},
  };
  std::string error;
  for (const TestPicture& p : pictures)
    if (!p.file.empty()) {
      EXPECT_TRUE(io::write_picture(p.file, p.shows, error)) << error;
    }
  return pictures;
}

// A page the tool makes and what its frame must show: check returns an empty
// text when the screenshot is right, else what is wrong.
struct PageCase {
  std::string label;
  std::vector<std::string> args;  // after the tool's name; "-o PAGE" is added
  int frame_width = 0, frame_height = 0;
  std::function<std::string(const fs::path& page, const io::Picture& shot)> check;
  fs::path page{};
};

// The arguments that run the tool on a picture.
std::vector<std::string> tool_args(const char* command, const TestPicture& p, std::vector<std::string> more) {
  std::vector<std::string> args = {command};
  if (!p.file.empty()) args.push_back(p.file.string());
  args.insert(args.end(), p.reduction.begin(), p.reduction.end());
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string describe_args(const std::vector<std::string>& args) {
  std::string out = "tessera";
  for (const std::string& a : args) out += " " + (a.empty() ? std::string("''") : a);
  return out;
}

// Runs the tool for every case (in parallel), then draws every page in its
// frame and checks it; one failure per wrong page. Returns false when
// something failed.
bool run_cases(const fs::path& chromium, TempDir& dir, std::vector<PageCase>& cases) {
  std::vector<browser::Process> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    PageCase& c = cases[i];
    c.page = dir.path / ("page-" + std::to_string(i) + ".html");
    std::vector<std::string> argv = {TESSERA_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("-o");
    argv.push_back(c.page.string());
    runs.push_back({argv, fs::path(c.page.string() + ".log")});
  }
  const std::vector<browser::Outcome> made =
      browser::run_all(runs, browser::default_parallel(), std::chrono::seconds(60));
  bool failed = false;
  std::vector<browser::Frame> frames;
  std::vector<std::size_t> framed;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!browser::succeeded(made[i])) {
      ADD_FAILURE() << describe_args(cases[i].args) << ": " << browser::describe(made[i])
                    << browser::log_tail(runs[i].log);
      failed = true;
      continue;
    }
    frames.push_back({cases[i].page, cases[i].frame_width, cases[i].frame_height});
    framed.push_back(i);
  }
  const std::vector<browser::Rendered> out = browser::render_framed(chromium, frames, dir.path);
  for (std::size_t k = 0; k < framed.size(); ++k) {
    const PageCase& c = cases[framed[k]];
    const std::string problem = out[k].error.empty() ? c.check(c.page, out[k].picture) : out[k].error;
    if (problem.empty()) continue;
    ADD_FAILURE() << c.label << " (" << describe_args(c.args) << ", " << c.page.filename().string() << "): " << problem;
    failed = true;
  }
  if (failed) {
    dir.keep = std::getenv("TESSERA_KEEP_BROWSER_FILES") != nullptr;
    std::printf(dir.keep ? "pages and screenshots kept in %s\n"
                         : "set TESSERA_KEEP_BROWSER_FILES to keep the pages and screenshots (in %s)\n",
                dir.path.c_str());
  }
  return !failed;
}

// Collects the first mismatches of a screenshot and their count.
struct Mismatches {
  long count = 0;
  std::string report;
  void add(const std::string& where, int x, int y, std::uint32_t want, std::uint32_t got) {
    if (++count > 5) return;
    report += "\n  " + where + " at screen (" + std::to_string(x) + ", " + std::to_string(y) + "): want " + hex(want) +
              ", got " + hex(got);
  }
  std::string result(const std::string& note = {}) const {
    if (count == 0) return {};
    return std::to_string(count) + " screen pixels differ" + report + note;
  }
};

// Empty when the screenshot shows the picture, each pixel as a cell x cell
// block from the top-left corner, and the page background everywhere else.
std::string shows_picture(const io::Picture& want, int cell, const io::Picture& shot) {
  const int art_w = want.width * cell, art_h = want.height * cell;
  Mismatches bad;
  bool upside_down = true;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x < art_w && y < art_h;
      const std::uint32_t expected = inside ? rgb_at(want, x / cell, y / cell) : kPageBackground;
      const std::uint32_t got = rgb_at(shot, x, y);
      if (inside && got != rgb_at(want, x / cell, want.height - 1 - y / cell)) upside_down = false;
      if (got == expected) continue;
      bad.add(inside ? "pixel (" + std::to_string(x / cell) + ", " + std::to_string(y / cell) + ")" : "background", x,
              y, expected, got);
    }
  }
  return bad.result(upside_down && bad.count > 0
                        ? "\n  the table shows the picture upside down: its first row is the bottom picture row"
                        : "");
}

// The page colour a table-art page declares on its table.
std::optional<std::uint32_t> table_background(const fs::path& page) {
  const std::string text = file_text(page);
  const std::size_t at = text.find("bgcolor=\"#", text.find("<table border=0"));
  if (at == std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text.substr(at + 10, 6), nullptr, 16));
}

// With padding p and spacing s: a spacing s around and between the cells,
// each cell + 2p wide and high. A gap shows the table's background, or, inside
// a merged cell, that cell's colour: so a gap may show the colour of the
// cells around it when they all share it (merged is false for the unmerged
// table, whose gaps all show the background).
std::string shows_spaced_picture(const io::Picture& want, int cell, int p, int s, bool merged, const fs::path& page,
                                 const io::Picture& shot) {
  const std::optional<std::uint32_t> table = table_background(page);
  if (!table) return "the page declares no table background";
  const int box = cell + 2 * p, pitch = box + s;
  const int art_w = want.width * pitch + s, art_h = want.height * pitch + s;
  // The cells a coordinate lies in (one) or between (two); none on the edge.
  auto cells_at = [&](int v, int count, std::vector<int>& out) {
    out.clear();
    const int r = v - s;
    if (r < 0) return false;
    const int i = r / pitch;
    if (r % pitch < box) {
      out.push_back(i);
      return true;
    }
    out.insert(out.end(), {i, i + 1});
    return i + 1 < count;
  };
  Mismatches bad;
  std::vector<int> xs, ys;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t got = rgb_at(shot, x, y);
      if (x >= art_w || y >= art_h) {
        if (got != kPageBackground) bad.add("background", x, y, kPageBackground, got);
        continue;
      }
      const bool inside = cells_at(x, want.width, xs) && cells_at(y, want.height, ys);
      if (inside && xs.size() == 1 && ys.size() == 1) {
        const std::uint32_t expected = rgb_at(want, xs[0], ys[0]);
        if (got != expected)
          bad.add("pixel (" + std::to_string(xs[0]) + ", " + std::to_string(ys[0]) + ")", x, y, expected, got);
        continue;
      }
      if (got == *table) continue;
      bool shared = merged && inside;
      for (const int i : xs)
        for (const int j : ys) shared = shared && rgb_at(want, i, j) == got;
      if (!shared) bad.add("spacing", x, y, *table, got);
    }
  }
  return bad.result();
}

// The plans among 1 to 4 the tool finds exact for a picture (it warns about
// the others): these are plans --plan auto may choose.
std::map<std::string, std::vector<int>> exact_plans(const std::vector<TestPicture>& pictures, const fs::path& dir) {
  std::vector<browser::Process> runs;
  std::vector<std::pair<std::string, int>> asked;
  for (const TestPicture& p : pictures)
    for (const int plan : {1, 2, 3, 4}) {
      const fs::path page = dir / ("probe-" + std::to_string(runs.size()) + ".html");
      std::vector<std::string> argv = {TESSERA_CLI};
      for (const std::string& a : tool_args("table-art", p, {"--plan", std::to_string(plan), "-o", page.string()}))
        argv.push_back(a);
      runs.push_back({argv, fs::path(page.string() + ".log")});
      asked.emplace_back(p.name, plan);
    }
  const std::vector<browser::Outcome> made =
      browser::run_all(runs, browser::default_parallel(), std::chrono::seconds(60));
  std::map<std::string, std::vector<int>> exact;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_TRUE(browser::succeeded(made[i])) << describe_args(runs[i].argv) << browser::log_tail(runs[i].log);
    if (file_text(runs[i].log).find("will not render exactly") == std::string::npos)
      exact[asked[i].first].push_back(asked[i].second);
  }
  return exact;
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium = browser::find_chromium();
    if (!chromium.empty()) return;
    const char* message = "no browser: install Debian's chromium or set TESSERA_CHROMIUM to its path";
    if (std::getenv("CI") != nullptr) FAIL() << message;
    GTEST_SKIP() << message;
  }
  fs::path chromium;
  TempDir dir;
};

TEST_F(Browser, ViewportIsTheWholeScreenshot) {
  // A page filling the viewport in red, with a green top-left and a blue
  // bottom-right pixel: the screenshot must be exactly that. 180 x 100 is a
  // size at which a plain headless window shows the page in 13 rows only.
  ASSERT_FALSE(dir.path.empty());
  const fs::path page = dir.path / "viewport.html";
  std::ofstream(page, std::ios::binary)
      << "<!DOCTYPE html>\n<html><head><style>html,body{margin:0}div{position:fixed;width:1px;height:1px}</style>"
         "</head><body>\n<div style=\"left:0;top:0;width:100vw;height:100vh;background:#ff0000\"></div>\n"
         "<div style=\"left:0;top:0;background:#00ff00\"></div>\n"
         "<div style=\"right:0;bottom:0;background:#0000ff\"></div>\n</body></html>\n";
  std::vector<browser::Shot> shots;
  for (const auto& [w, h] : {std::pair{180, 100}, {61, 47}, {640, 130}, {333, 517}})
    shots.push_back({page, dir.path / ("viewport-" + std::to_string(w) + "x" + std::to_string(h) + ".png"), w, h});
  const std::vector<browser::Rendered> out = browser::render(chromium, shots);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const browser::Shot& s = shots[i];
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    ASSERT_EQ(out[i].error, "");
    long bad = 0;
    std::string first;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const std::uint32_t want = x == 0 && y == 0                        ? 0x00FF00
                                   : x == s.width - 1 && y == s.height - 1 ? 0x0000FF
                                                                           : 0xFF0000;
        const std::uint32_t got = rgb_at(out[i].picture, x, y);
        if (got != want && bad++ == 0)
          first = '(' + std::to_string(x) + ", " + std::to_string(y) + ") want " + hex(want) + " got " + hex(got);
      }
    EXPECT_EQ(bad, 0) << "first: " << first;
  }
}

TEST_F(Browser, FramesShowPagesAsWindowsDo) {
  // The frames of a sheet must draw a page exactly as a window of the frame's
  // size does: the same pages both ways, compared pixel for pixel, among them
  // one wider than its frame and one with the page colour on its table.
  ASSERT_FALSE(dir.path.empty());
  const std::vector<TestPicture> pictures = test_pictures(dir.path, 216, 1);
  struct Page {
    const TestPicture& picture;
    std::vector<std::string> args;
    int width, height;
  };
  const std::vector<Page> pages = {
      {pictures[0], {"--cell", "2", "--filler", "1", "--classes", "1"}, 199, 135},
      {pictures[1], {"--cell", "3", "--plan", "9", "--filler", "3"}, 150, 90},
      {pictures[2], {"--cell", "2", "--direct", "--filler", "2"}, 103, 79},
  };
  std::vector<browser::Process> runs;
  std::vector<browser::Shot> shots;
  std::vector<browser::Frame> frames;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const fs::path page = dir.path / ("page-" + std::to_string(i) + ".html");
    std::vector<std::string> argv = {TESSERA_CLI};
    for (const std::string& a : tool_args("table-art", pages[i].picture, pages[i].args)) argv.push_back(a);
    argv.insert(argv.end(), {"-o", page.string()});
    runs.push_back({argv, fs::path(page.string() + ".log")});
    shots.push_back({page, fs::path(page.string() + ".png"), pages[i].width, pages[i].height});
    frames.push_back({page, pages[i].width, pages[i].height});
  }
  const std::vector<browser::Outcome> made =
      browser::run_all(runs, browser::default_parallel(), std::chrono::seconds(60));
  for (std::size_t i = 0; i < runs.size(); ++i)
    ASSERT_TRUE(browser::succeeded(made[i])) << describe_args(runs[i].argv) << browser::log_tail(runs[i].log);
  const std::vector<browser::Rendered> alone = browser::render(chromium, shots);
  const std::vector<browser::Rendered> framed = browser::render_framed(chromium, frames, dir.path);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(describe_args(runs[i].argv));
    ASSERT_EQ(alone[i].error, "");
    ASSERT_EQ(framed[i].error, "");
    Mismatches bad;
    for (int y = 0; y < pages[i].height; ++y)
      for (int x = 0; x < pages[i].width; ++x)
        if (rgb_at(framed[i].picture, x, y) != rgb_at(alone[i].picture, x, y))
          bad.add("frame", x, y, rgb_at(alone[i].picture, x, y), rgb_at(framed[i].picture, x, y));
    EXPECT_EQ(bad.result(), "");
  }
}

TEST_F(Browser, TableArtDrawsEveryPixel) {
  // Every plan the tool may choose, and plans 6 to 9 and the unmerged table
  // forced, for cell sizes 1 to 3, the empty, line-break and nested-table
  // fillers and four colour forms; the direct writer with every filler.
  ASSERT_FALSE(dir.path.empty());
  const std::vector<TestPicture> pictures = test_pictures(dir.path, 216, 1);
  const std::map<std::string, std::vector<int>> exact = exact_plans(pictures, dir.path);
  // The pictures reach plans 1 to 4 between them, and the logo's long runs
  // leave some columns without a single cell.
  std::set<int> reached;
  for (const auto& [name, plans] : exact) reached.insert(plans.begin(), plans.end());
  EXPECT_EQ(reached, (std::set<int>{1, 2, 3, 4}));
  EXPECT_LT(exact.count("logo") ? exact.at("logo").size() : 0u, 4u);

  const std::vector<std::pair<std::string, std::vector<std::string>>> forms = {
      {"bgcolor", {}},
      {"colour names", {"--names", "2", "--no-hash"}},
      {"classes", {"--classes", "1", "--class-threshold", "2", "--names", "1"}},
      {"base-101 classes", {"--classes", "2", "--class-threshold", "1", "--quote", ""}},
  };
  // The automatic choice meets every colour form with every cell size and
  // filler; each forced plan meets them in turn, a different form for every
  // cell size and filler, so that each plan sees each form.
  std::vector<PageCase> cases;
  for (const TestPicture& p : pictures) {
    std::vector<std::string> plans = {"6", "7", "8", "9", "0"};
    if (exact.count(p.name))
      for (const int plan : exact.at(p.name)) plans.push_back(std::to_string(plan));
    for (const int cell : {1, 2, 3}) {
      auto check = [&p, cell](const fs::path&, const io::Picture& shot) { return shows_picture(p.shows, cell, shot); };
      const int fw = p.shows.width * cell + kMargin, fh = p.shows.height * cell + kMargin;
      for (const int filler : {0, 1, 3}) {
        auto add = [&](const std::string& plan, std::size_t form) {
          std::vector<std::string> more = {"--cell", std::to_string(cell), "--filler", std::to_string(filler), "--plan",
                                           plan};
          more.insert(more.end(), forms[form].second.begin(), forms[form].second.end());
          cases.push_back(
              {p.name + ", plan " + plan + ", " + forms[form].first, tool_args("table-art", p, more), fw, fh, check});
        };
        for (std::size_t form = 0; form < forms.size(); ++form) add("auto", form);
        for (std::size_t k = 0; k < plans.size(); ++k)
          add(plans[k], (k + static_cast<std::size_t>(filler) + static_cast<std::size_t>(cell)) % forms.size());
      }
      for (const std::vector<std::string>& filler :
           std::vector<std::vector<std::string>>{{"0"}, {"1"}, {"2"}, {"3"}, {"3", "--border"}}) {
        std::vector<std::string> more = {"--direct", "--cell", std::to_string(cell), "--filler"};
        more.insert(more.end(), filler.begin(), filler.end());
        TestPicture exact_colours = p;
        exact_colours.reduction.clear();  // the direct writer keeps every colour
        cases.push_back({p.name + ", direct writer", tool_args("table-art", exact_colours, more), fw, fh,
                         p.name == "photo" ? std::function([cell](const fs::path&, const io::Picture& shot) {
                           return shows_picture(sample_picture(), cell, shot);
                         })
                                           : std::function(check)});
      }
    }
  }
  run_cases(chromium, dir, cases);
}

TEST_F(Browser, TableArtMarkupOptions) {
  // Layouts, omitted end tags, quote texts and the space filler; a window
  // narrower than the table; padding and spacing with corrected sizes.
  ASSERT_FALSE(dir.path.empty());
  const std::vector<TestPicture> pictures = test_pictures(dir.path, 1, 2);
  const std::vector<std::vector<std::string>> markups = {
      {"--layout", "1"},
      {"--layout", "2"},
      {"--layout", "2", "--omit-end-tags"},
      {"--omit-end-tags", "--filler", "1"},
      {"--omit-end-tags", "--filler", "3"},
      {"--quote", "'", "--filler", "3", "--border"},
      {"--quote", "", "--classes", "1"},
      {"--filler", "2"},
      {"--filler", "2", "--layout", "2", "--classes", "2"},
  };
  std::vector<PageCase> cases;
  for (const TestPicture& p : pictures) {
    const int cell = 2;
    auto check = [&p](const fs::path&, const io::Picture& shot) { return shows_picture(p.shows, 2, shot); };
    const int fw = p.shows.width * cell + kMargin, fh = p.shows.height * cell + kMargin;
    for (const std::vector<std::string>& markup : markups)
      for (const char* plan : {"auto", "8", "0"}) {
        std::vector<std::string> more = {"--cell", "2", "--plan", plan};
        more.insert(more.end(), markup.begin(), markup.end());
        cases.push_back({p.name + ", plan " + plan, tool_args("table-art", p, more), fw, fh, check});
      }
    // Layout 3: a table a row.
    for (const std::vector<std::string>& markup : std::vector<std::vector<std::string>>{
             {"--layout", "3"}, {"--layout", "3", "--omit-end-tags", "--filler", "1"}})
      for (const char* plan : {"auto", "1", "0"}) {
        std::vector<std::string> more = {"--cell", "2", "--plan", plan};
        more.insert(more.end(), markup.begin(), markup.end());
        cases.push_back({p.name + ", layout 3, plan " + plan, tool_args("table-art", p, more), fw, fh, check});
      }
    // A window narrower and lower than the table: the table keeps its width.
    for (const std::vector<std::string>& more :
         std::vector<std::vector<std::string>>{{"--cell", "3", "--plan", "auto"},
                                               {"--cell", "3", "--plan", "0", "--filler", "1"},
                                               {"--cell", "3", "--direct"}}) {
      TestPicture q = p;
      if (std::find(more.begin(), more.end(), "--direct") != more.end()) q.reduction.clear();
      const io::Picture shows = q.reduction.empty() && p.name == "photo" ? sample_picture() : p.shows;
      cases.push_back({p.name + ", narrow window", tool_args("table-art", q, more), p.shows.width * 3 / 2,
                       p.shows.height * 3 / 2,
                       [shows](const fs::path&, const io::Picture& shot) { return shows_picture(shows, 3, shot); }});
    }
    // Padding and spacing, sizes corrected for them.
    struct Box {
      std::vector<std::string> args;
      int padding, spacing;
    };
    for (const Box& b : {Box{{"--corrected"}, 1, 2}, Box{{"--padding", "0", "--spacing", "1"}, 0, 1},
                         Box{{"--padding", "2", "--spacing", "0", "--filler", "1"}, 2, 0},
                         Box{{"--padding", "1", "--spacing", "1", "--filler", "3"}, 1, 1}})
      for (const char* plan : {"auto", "0"}) {
        std::vector<std::string> more = {"--cell", "2", "--plan", plan};
        more.insert(more.end(), b.args.begin(), b.args.end());
        const int pitch = cell + 2 * b.padding + b.spacing;
        cases.push_back({p.name + ", padding " + std::to_string(b.padding) + " spacing " + std::to_string(b.spacing),
                         tool_args("table-art", p, more), p.shows.width * pitch + b.spacing + kMargin,
                         p.shows.height * pitch + b.spacing + kMargin,
                         [&p, b, merged = std::string(plan) != "0"](const fs::path& page, const io::Picture& shot) {
                           return shows_spaced_picture(p.shows, 2, b.padding, b.spacing, merged, page, shot);
                         }});
      }
  }
  run_cases(chromium, dir, cases);
}

// The width of one character cell: a picture of one colour, drawn as solid
// font art of the given font settings, shows a block of its width in cells.
double character_width(const fs::path& chromium, TempDir& dir, const std::vector<std::string>& font) {
  constexpr int kCells = 200;
  const fs::path file = dir.path / "calibration.png";
  std::string error;
  EXPECT_TRUE(io::write_picture(file, picture_from(kCells, 1, [](int, int) { return 0xFF0000u; }), error)) << error;
  const fs::path page = dir.path / "calibration.html";
  std::vector<std::string> argv = {TESSERA_CLI, "font-art", file.string(), "--solid", "-o", page.string()};
  argv.insert(argv.end(), font.begin(), font.end());
  const std::vector<browser::Process> run = {{argv, fs::path(page.string() + ".log")}};
  const browser::Outcome made = browser::run_all(run, 1, std::chrono::seconds(60))[0];
  EXPECT_TRUE(browser::succeeded(made)) << browser::log_tail(run[0].log);
  const std::vector<browser::Shot> shot = {{page, fs::path(page.string() + ".png"), kCells * 10, 40}};
  const std::vector<browser::Rendered> out = browser::render(chromium, shot);
  EXPECT_EQ(out[0].error, "");
  if (!out[0].error.empty()) return 0;
  int red = 0;
  while (red < out[0].picture.width && rgb_at(out[0].picture, red, 2) == 0xFF0000) ++red;
  return static_cast<double>(red) / kCells;
}

TEST_F(Browser, SolidFontArtColoursEveryCell) {
  // Solid font art must show, at the centre of every character cell, the
  // colour of its picture cell: the cell is the font's character width wide
  // (measured on a calibration page) and the line height high.
  ASSERT_FALSE(dir.path.empty());
  const std::vector<TestPicture> pictures = test_pictures(dir.path, 1, 2);
  struct Font {
    std::vector<std::string> args;
    int line_height;
  };
  const std::vector<Font> fonts = {{{"--font-size", "8", "--line-height", "8"}, 8},
                                   {{"--font-size", "12", "--line-height", "12"}, 12},
                                   {{"--font-size", "10", "--line-height", "14"}, 14}};
  const std::vector<std::vector<std::string>> forms = {
      {},
      {"--names", "2", "--char", "#"},
      {"--classes", "1", "--class-threshold", "2"},
      {"--classes", "2", "--class-threshold", "1", "--one-line", "--no-hash", "--quote", ""},
  };
  std::vector<PageCase> cases;
  for (const Font& font : fonts) {
    const double advance = character_width(chromium, dir, font.args);
    ASSERT_GT(advance, 2.0) << describe_args(font.args);
    for (const TestPicture& p : pictures)
      for (const std::vector<std::string>& form : forms) {
        std::vector<std::string> more = {"--solid"};
        more.insert(more.end(), font.args.begin(), font.args.end());
        more.insert(more.end(), form.begin(), form.end());
        const int lh = font.line_height;
        cases.push_back({p.name + ", font art", tool_args("font-art", p, more),
                         static_cast<int>(std::ceil(p.shows.width * advance)) + kMargin, p.shows.height * lh + kMargin,
                         [&p, advance, lh](const fs::path&, const io::Picture& shot) {
                           Mismatches bad;
                           for (int j = 0; j < p.shows.height; ++j)
                             for (int i = 0; i < p.shows.width; ++i) {
                               const int x = static_cast<int>((i + 0.5) * advance), y = j * lh + lh / 2;
                               const std::uint32_t want = rgb_at(p.shows, i, j), got = rgb_at(shot, x, y);
                               if (got != want)
                                 bad.add("cell (" + std::to_string(i) + ", " + std::to_string(j) + ")", x, y, want,
                                         got);
                             }
                           return bad.result();
                         }});
      }
  }
  run_cases(chromium, dir, cases);
}

}  // namespace
}  // namespace tessera
