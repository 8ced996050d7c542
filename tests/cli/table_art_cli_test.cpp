// The tool as a user runs it: table art from PNG, JPEG and BMP files, clean
// refusals, and the filter chain's argument handling.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tessera/runtime.hpp>

#include "cli/filter.hpp"
#include "cli/picture_io.hpp"
#include "support/files.hpp"
#include "support/jpeg_fixture.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using test::file_text;
using test::run_tool;
using test::TempDir;
using test::ToolRun;

namespace fs = std::filesystem;

io::Picture two_by_two() {
  Runtime rt;
  rt.add_screen(1, 2, 2);
  rt.set_picture(1, std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x0000FF, 0x00FF00});
  return io::picture_of_screen(rt, 1);
}

TEST(TableArtCli, PngAndBmpBecomeCompletePages) {
  TempDir dir;
  std::string error;
  for (const char* name : {"in.png", "in.bmp"}) {
    ASSERT_TRUE(io::write_picture(dir.path / name, two_by_two(), error)) << error;
    const ToolRun r = run_tool(
        "table-art --direct " + (dir.path / name).string() + " --cell 3 -o " + (dir.path / "out.html").string(),
        dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string page = file_text(dir.path / "out.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << name;
    EXPECT_NE(page.find("<col span=2 width=3>"), std::string::npos) << name;
    EXPECT_NE(page.find("tr{height:3px}"), std::string::npos) << name;
    // The page shows the top picture row first.
    EXPECT_NE(
        page.find("\t<tr>\r\n\t\t<td bgcolor=\"#ff0000\" colspan=\"2\"></td>\r\n\t</tr>\r\n"
                  "\t<tr>\r\n\t\t<td bgcolor=\"#0000ff\"></td>\r\n\t\t<td bgcolor=\"#00ff00\"></td>\r\n\t</tr>\r\n"),
        std::string::npos)
        << name;
    EXPECT_TRUE(page.ends_with("</table>\r\n</body>\r\n</html>\r\n")) << name;
  }
}

TEST(TableArtCli, JpegAndTheSamplePicture) {
  TempDir dir;
  const std::vector<uint8_t> jpeg = test::jpeg_bytes(16, 8, false, std::vector<uint32_t>(128, 0x3366CC));
  std::ofstream(dir.path / "in.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  ToolRun r = run_tool("table-art --direct " + (dir.path / "in.jpg").string() + " -o " + (dir.path / "a.html").string(),
                       dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(file_text(dir.path / "a.html").find("<col span=16 width=1>"), std::string::npos);

  r = run_tool("table-art --direct -o " + (dir.path / "s.html").string(), dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(file_text(dir.path / "s.html").find("<col span=96 width=1>"), std::string::npos);
  EXPECT_NE(r.err.find("96 x 64"), std::string::npos) << r.err;
}

TEST(TableArtCli, ThePipelineWritesACompletePage) {
  // Red, red / blue, green: red is the most used colour, so it is the page
  // colour (the table's background) and its cells carry no colour.
  TempDir dir;
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "in.png", two_by_two(), error)) << error;
  const fs::path out = dir.path / "out.html";
  ToolRun r = run_tool("table-art " + (dir.path / "in.png").string() + " --cell 3 -o " + out.string(), dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string page = file_text(out);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">", 0), 0u);
  EXPECT_NE(page.find("</head>\r\n<body>\r\n<table border=0 cellpadding=0 cellspacing=0 width=6 bgcolor=\"#ff0000\">"),
            std::string::npos)
      << page;
  // The smallest form: one line, no quotes, no end tags.
  EXPECT_NE(page.find("bgcolor=#0000ff>"), std::string::npos) << page;
  EXPECT_EQ(page.find("bgcolor=#ff0000"), std::string::npos) << "page-colour cells carry no colour";
  EXPECT_TRUE(page.ends_with(" bgcolor=#00ff00></table>")) << page;
  EXPECT_EQ(page.find("</td>"), std::string::npos) << page;
  // The summary: picture size, colours, plan and form, cells, bytes, and
  // that the page renders exactly.
  EXPECT_NE(r.err.find("2 x 2 picture, 3 colours, plan "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" (auto), "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", layout 1, end tags omitted, no quotes, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" cells, " + std::to_string(page.size()) + " bytes written to " + out.string() +
                       "; it renders exactly\n"),
            std::string::npos)
      << r.err;

  // Given forms are kept: quotes, a line a row.
  r = run_tool("table-art " + (dir.path / "in.png").string() + " --cell 3 --quote '\"' --layout 0 -o " + out.string(),
               dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  page = file_text(out);
  EXPECT_NE(page.find("bgcolor=\"#0000ff\""), std::string::npos) << page;
  EXPECT_NE(page.find("\r\n<tr>"), std::string::npos) << page;

  // The line-break filler comes with cells of no font size; classes with
  // their style rules for ranks 1 and up, and the page colour gets none.
  r = run_tool("table-art " + (dir.path / "in.png").string() +
                   " --filler 1 --classes 1 --class-threshold 1 --quote '\"' -o " + out.string(),
               dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  page = file_text(out);
  EXPECT_NE(page.find("td{font-size:0;line-height:0}\r\n.b{background:#"), std::string::npos) << page;
  EXPECT_NE(page.find(".c{background:#"), std::string::npos) << page;
  EXPECT_EQ(page.find(".a{"), std::string::npos) << page;
  EXPECT_NE(page.find(" class=\"b\"><br>"), std::string::npos) << page;
  // Base-101 class names use Latin-1 letters: a single-byte page.
  r = run_tool("table-art " + (dir.path / "in.png").string() + " --classes 2 -o " + out.string(), dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(file_text(out).find("<meta charset=\"windows-1252\">"), std::string::npos);
}

TEST(TableArtCli, ForcedPlansWarnWhenTheyWillNotRenderExactly) {
  // One colour, 2 x 1: a single cell of colspan 2 leaves its columns with no
  // cell of their own width.
  TempDir dir;
  Runtime rt;
  rt.add_screen(1, 2, 1, 0x336699);
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "in.png", io::picture_of_screen(rt, 1), error)) << error;
  const std::string in = (dir.path / "in.png").string(), out = (dir.path / "out.html").string();
  ToolRun r = run_tool("table-art " + in + " --plan 1 --layout 0 -o " + out, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: plan 1 will not render exactly: column 0 holds no cell of colspan 1"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("plan 1, no classes, layout 0, "), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find(" bytes written to " + out + "; it will not render exactly: column 0 holds no cell of colspan 1"),
      std::string::npos)
      << r.err;
  // With the layout left to the choice, the plan gets one that draws it
  // exactly: a table a row, which no column outside the row sizes.
  for (const char* args : {" --plan 1", ""}) {
    r = run_tool("table-art " + in + args + " -o " + out, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", layout 3, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; it renders exactly"), std::string::npos) << r.err;
  }
  r = run_tool("table-art " + in + " --plan 8 -o " + out, dir.path);
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  r = run_tool("table-art " + in + " --layout 3 --plan 8 -o " + out, dir.path);
  EXPECT_NE(r.err.find("warning: plan 8 will not render exactly: in layout 3"), std::string::npos) << r.err;
}

// A picture from rows of colours, top row first.
io::Picture picture_of(int w, int h, const std::function<std::uint32_t(int, int)>& colour) {
  Runtime rt;
  rt.add_screen(1, w, h);
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(colour(x, y));
  rt.set_picture(1, pixels);
  return io::picture_of_screen(rt, 1);
}

TEST(TableArtCli, TheDefaultPageIsTheSmallestExactForm) {
  // A logo (flat bands and blocks), pixel art (a small palette, short runs),
  // two bands of a wide short picture (where a table a row wins) and many
  // colours. The default page is no larger than any form an option forces
  // that renders exactly, and its own form, given as options, makes it again.
  TempDir dir;
  test::Prng rng(17);
  std::vector<std::uint32_t> art(16 * 12);
  for (std::size_t i = 0; i < art.size(); ++i)
    art[i] = i % 16 != 0 && rng.below(3) == 0 ? art[i - 1] : 0x101010u * (1 + rng.below(5));
  const std::pair<const char*, io::Picture> pictures[] = {
      {"logo", picture_of(24, 12,
                          [](int x, int y) -> std::uint32_t {
                            if (y < 2) return 0x1B2A49;
                            if (y >= 3 && y < 9 && x >= 3 && x < 10) return 0xC62828;
                            if (y >= 4 && y < 10 && x >= 12 + (y - 4) && x < 22) return 0xF9A825;
                            return 0xF4F1EA;
                          })},
      {"pixel art", picture_of(16, 12, [&](int x, int y) { return art[static_cast<std::size_t>(y) * 16 + x]; })},
      {"bands", picture_of(30, 2, [](int x, int y) -> std::uint32_t { return x < 10 + 7 * y ? 0x224466 : 0xEEDDCC; })},
      {"a row of runs",
       picture_of(48, 1, [](int x, int) { return 0x203040u * static_cast<std::uint32_t>(x / 3 % 5); })},
      {"many colours",
       picture_of(12, 10,
                  [](int x, int y) { return static_cast<std::uint32_t>(x * 0x150000 + y * 0x1300 + (x ^ y)); })},
  };
  const std::vector<std::string> forms = {
      "--classes 0",
      "--classes 1 --class-threshold 1",
      "--classes 1 --class-threshold 3",
      "--classes 2 --class-threshold 1",
      "--classes 2 --class-threshold 6",
  };
  const std::vector<std::string> markups = {"--layout 0 --quote '\"'", "--layout 1 --quote ''", "--layout 3",
                                            "--layout 2 --omit-end-tags", "--omit-end-tags --quote ''"};
  const std::string out = (dir.path / "out.html").string();
  const auto page_bytes = [&](const std::string& in, const std::string& args, std::string& summary) {
    const ToolRun r = run_tool("table-art " + in + " " + args + " -o " + out, dir.path);
    EXPECT_EQ(r.exit_code, 0) << args << ": " << r.err;
    summary = r.err;
    return file_text(out);
  };
  for (const auto& [name, picture] : pictures) {
    SCOPED_TRACE(name);
    std::string error;
    const std::string in = (dir.path / "in.png").string();
    ASSERT_TRUE(io::write_picture(in, picture, error)) << error;
    std::string summary;
    const std::string page = page_bytes(in, "", summary);
    EXPECT_NE(summary.find("; it renders exactly"), std::string::npos) << summary;
    if (std::string(name) == "bands") {
      EXPECT_NE(summary.find(", layout 3, "), std::string::npos) << summary;
    }

    // The form the summary names: "plan P (auto), classes C from T cells |
    // no classes, layout L, end tags omitted, no quotes".
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(summary, m,
                          std::regex("(plan (\\d)|unmerged) \\(auto\\), (no classes|classes (\\d) from (\\d+) cells), "
                                     "layout (\\d), end tags omitted, no quotes")))
        << summary;
    std::string own_form = " --layout " + m[6].str() + " --omit-end-tags --quote ''";
    own_form += m[4].matched ? " --classes " + m[4].str() + " --class-threshold " + m[5].str() : " --classes 0";
    const std::string own = "--plan " + (m[2].matched ? m[2].str() : std::string("0")) + own_form;
    std::string again;
    EXPECT_EQ(page_bytes(in, own, again), page) << own;

    // Nor is any plan's page of the same form smaller: the plans the auto
    // plan stopped counting early could not have won.
    for (const char* plan : {"1", "2", "3", "4", "6", "7", "8", "9", "0"}) {
      std::string forced_summary;
      const std::string forced = page_bytes(in, std::string("--plan ") + plan + own_form, forced_summary);
      if (forced_summary.find("will not render exactly") != std::string::npos) continue;
      EXPECT_LE(page.size(), forced.size()) << "plan " << plan << ": " << forced_summary;
    }

    for (const std::string& form : forms)
      for (const std::string& markup : markups) {
        std::string forced_summary;
        const std::string forced = page_bytes(in, form + " " + markup, forced_summary);
        if (forced_summary.find("will not render exactly") != std::string::npos) continue;
        EXPECT_LE(page.size(), forced.size()) << form << " " << markup << ": " << forced_summary;
      }
  }
}

TEST(TableArtCli, AMissingOutputFolderIsNamed) {
  TempDir dir;
  std::string error;
  const std::string in = (dir.path / "in.png").string();
  ASSERT_TRUE(io::write_picture(in, two_by_two(), error)) << error;
  const std::string out = (dir.path / "no" / "out").string();
  for (const std::string& command :
       {"table-art " + in + " -o " + out + ".html", "table-art --direct -o " + out + ".html",
        "font-art " + in + " -o " + out + ".html", "filter " + in + " -o " + out + ".png Mono_Grayscale"}) {
    const ToolRun r = run_tool(command, dir.path);
    EXPECT_EQ(r.exit_code, 1) << command;
    EXPECT_NE(r.err.find(": output folder " + (dir.path / "no").string() + " does not exist"), std::string::npos)
        << command << ": " << r.err;
  }
}

TEST(TableArtCli, OptionsOutsideTheirRangesAreRefused) {
  TempDir dir;
  for (const char* args : {"table-art --direct --plan 3", "table-art --direct --classes 1", "table-art --reduce 14",
                           "table-art --dither sideways", "table-art --plan 10", "table-art --plan 5",
                           "table-art --quote x", "table-art --layout 4", "table-art --class-threshold 0",
                           "font-art --direct --solid", "font-art --char ''", "font-art --font-size 0"}) {
    const ToolRun r = run_tool(std::string(args) + " -o " + (dir.path / "out.html").string(), dir.path);
    EXPECT_NE(r.exit_code, 0) << args;
    EXPECT_FALSE(fs::exists(dir.path / "out.html")) << args;
  }
  // The refusals name what is accepted, from the library's lists.
  struct Says {
    const char* args;
    const char* says;
  };
  // Integer options show integer ranges; the character text is bounded.
  for (const Says& c :
       {Says{"table-art --plan 5", "not a plan: auto, 1, 2, 3, 4, 6, 7, 8, 9 or 0 (unmerged)"},
        Says{"table-art --reduce 14", "not a colour mode: 0, 1, 216, 2, 4, 8 to 13, 3, 5, 6 or 7"},
        Says{"table-art --class-threshold 0", "--class-threshold: Value 0 not in range 1 to 2147483647\n"},
        Says{"font-art --max-pixels 0", "--max-pixels: Value 0 not in range 1 to 268435456\n"},
        Says{"font-art --char 123456789012345678901234567890123", "--char: at most 32 bytes, not 33\n"}}) {
    const ToolRun r = run_tool(std::string(c.args) + " -o " + (dir.path / "out.html").string(), dir.path);
    EXPECT_NE(r.exit_code, 0) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(FontArtCli, PagesOfBothWriters) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "in.png", two_by_two(), error)) << error;
  const std::string in = (dir.path / "in.png").string(), out = (dir.path / "out.html").string();
  // The block sets font, size and line height and takes the page colour for
  // the untagged cells. By default the cells are square and filled with their
  // colour by one rule, no glyph painted; the solid style puts the background
  // in the tags instead; characters alone are coloured on square lines of
  // their advance; a line height in pixels keeps the characters' width.
  constexpr std::string_view kFont = "#font-art{font-family:\"DejaVu Sans Mono\",monospace;font-size:";
  constexpr std::string_view kFilled =
      ";white-space:nowrap;width:max-content;color:#ff0000;background:#ff0000;"
      "-webkit-text-fill-color:transparent}\r\n";
  constexpr std::string_view kInk = ";white-space:nowrap;width:max-content;color:#ff0000}\r\n";
  const std::string square = "px;line-height:normal;letter-spacing:calc(1lh - 1ch)";
  const std::string fill = "#font-art font{background:currentColor}\r\n";
  struct Frame {
    const char* args;
    std::string style;
  };
  for (const Frame& f : {
           Frame{"", "body{margin:0}\r\n" + std::string(kFont) + "12" + square + std::string(kFilled) + fill},
           Frame{"--solid --font-size 10", std::string(kFont) + "10" + square + std::string(kFilled) + "</style>"},
           Frame{"--char '##' --background Teal", "body{margin:0;background:#008080}\r\n" + std::string(kFont) +
                                                      "12px;line-height:normal;letter-spacing:calc(1lh / 2 - 1ch)" +
                                                      std::string(kFilled) + fill},
           Frame{"--characters --char \xc3\xa9\xc3\xa9\xc3\xa9",
                 std::string(kFont) + "12px;line-height:3ch" + std::string(kInk) + "</style>"},
           Frame{"--characters --line-height 14 --background '#0a0'", "body{margin:0;background:#00aa00}\r\n" +
                                                                          std::string(kFont) + "12px;line-height:14px" +
                                                                          std::string(kInk) + "</style>"},
       }) {
    const ToolRun run = run_tool("font-art " + in + " " + f.args + " -o " + out, dir.path);
    ASSERT_EQ(run.exit_code, 0) << f.args << run.err;
    const std::string text = file_text(out);
    EXPECT_NE(text.find(f.style), std::string::npos) << f.args << "\n" << text;
  }
  for (const char* args : {"--background '#12'", "--background nocolour", "--characters --solid"})
    EXPECT_EQ(run_tool("font-art " + in + " " + args + " -o " + out, dir.path).exit_code, 2) << args;

  ToolRun r = run_tool("font-art " + in + " --solid --font-size 10 -o " + out, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string page = file_text(out);
  EXPECT_NE(page.find("<div id=\"font-art\">WW<br>\r\n<font style=\"color:#00f;background:#00f\">W</font>"),
            std::string::npos)
      << page;
  EXPECT_TRUE(page.ends_with("</div>\r\n</body>\r\n</html>\r\n")) << page;
  EXPECT_NE(r.err.find("2 x 2 picture, 3 colours, font art, 4 cells in 3 runs, " + std::to_string(page.size())),
            std::string::npos)
      << r.err;

  // The direct writer leaves its last tag and span open: the page closes them.
  r = run_tool("font-art --direct " + in + " -o " + out, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  page = file_text(out);
  EXPECT_NE(page.find("<div id=\"font-art\"><span class=\"font-art\"><font color=\"#ff0000\">WW</font><br>"),
            std::string::npos)
      << page;
  EXPECT_TRUE(page.ends_with("</font></span></div>\r\n</body>\r\n</html>\r\n")) << page;
  EXPECT_NE(r.err.find("3 colours, direct writer, 4 cells"), std::string::npos) << r.err;
}

TEST(TableArtCli, BadFilesAreRefusedWithNoOutput) {
  TempDir dir;
  std::ofstream(dir.path / "empty.png").close();
  std::ofstream(dir.path / "text.png") << "not a picture at all";
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "good.png", two_by_two(), error));
  const std::string good = file_text(dir.path / "good.png");
  std::ofstream(dir.path / "cut.png", std::ios::binary) << good.substr(0, good.size() / 2);
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"missing.png", "missing.png: "},
      {"empty.png", "empty.png: "},
      {"text.png", "text.png: "},
      {"cut.png", "cut.png: "},
  };
  for (const Case& c : cases) {
    const fs::path out = dir.path / "out.html";
    const ToolRun r = run_tool("table-art " + (dir.path / c.file).string() + " -o " + out.string(), dir.path);
    EXPECT_NE(r.exit_code, 0) << c.file;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.file;
  }
  const ToolRun r = run_tool("table-art --cell 0", dir.path);
  EXPECT_NE(r.exit_code, 0) << "cell sizes below 1 are refused";
}

TEST(TableArtCli, ThreadsGiveTheSamePageAndChoice) {
  // A picture of runs and grain, so that the plans differ, large enough that
  // each plan's tally is split over two and seven threads; with and without
  // classes.
  TempDir dir;
  Runtime rt;
  const int w = 700, h = 660;
  rt.add_screen(1, w, h);
  test::Prng rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rt.set_pixel(1, x, y, rng.below(3) == 0 ? 0x102030u * rng.below(4) : (x / 5 + y / 4) % 3 * 0x405060u);
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "in.png", io::picture_of_screen(rt, 1), error)) << error;
  for (const char* options : {"", " --classes 1 --class-threshold 2", " --layout 3", " --plan 4"}) {
    std::string first, first_err;
    for (const int threads : {1, 2, 7}) {
      const fs::path out = dir.path / "out.html";
      const ToolRun r = run_tool("table-art " + (dir.path / "in.png").string() + options + " --threads " +
                                     std::to_string(threads) + " -o " + out.string(),
                                 dir.path);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      if (threads == 1) {
        first = file_text(out);
        first_err = r.err;
      } else {
        EXPECT_EQ(file_text(out), first) << options << " threads " << threads;
        EXPECT_EQ(r.err, first_err) << options << " threads " << threads;
      }
    }
  }
}

TEST(TableArtCli, ListAndHelpComeFromTheCommandTable) {
  TempDir dir;
  const fs::path out = dir.path / "list.txt";
  ToolRun r = run_tool("list >" + out.string(), dir.path);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(file_text(out).find("Convert_TableArt_Direct"), std::string::npos);
  r = run_tool("help Convert_TableArt_Direct >" + out.string(), dir.path);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(file_text(out).find("1. params (variable, parameter array, required)"), std::string::npos);
  r = run_tool("help No_Such_Command", dir.path);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("No_Such_Command"), std::string::npos);
}

}  // namespace
}  // namespace tessera
