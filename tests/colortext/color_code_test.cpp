// Color_Code: colour names to colour text, checked against the worked
// examples and against the CSS colour keyword list of npm's color-name
// package (installed into build/npm by tessera.sh; used by this test only).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <tessera/runtime.hpp>

namespace tessera {
namespace {

// Runs Color_Code on a name and checks two things together: the returned status and the text left
// in the variable. A table fixes the outcome name by name and mode by mode, and a byte-level case
// shows how far the command writes. The last test reads names and RGB numbers from the package's
// JavaScript file, turns the numbers into hex text and compares the command with them in modes 1
// and 0, so it needs that file on disk.
struct Result {
  std::int32_t status;
  std::string text;
};

// The command replaces the name in place, so the text is read back from the same variable after
// the call. The mode is passed as an Arg rather than a number so that a test can also leave it
// out.
Result color_code(const std::string& name, Arg mode) {
  Runtime rt;
  rt.text("c", 32, name);
  const std::int32_t status = rt.call("Color_Code", {Arg::var("c"), mode});
  return {status, rt.text("c")};
}

TEST(ColorCode, WorkedExamplesAndModes) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::int32_t status;
    const char* after;
  };
  // Status -1 goes with a replaced text and 0 with an untouched one. Mode 0 takes names of up to
  // six letters, so navy is converted but aliceblue and the seven-letter fuchsia need a nonzero
  // mode.
  const Case cases[] = {
      {"navy", 0, -1, "000080"},
      {"aliceblue", 0, 0, "aliceblue"},
      {"aliceblue", 1, -1, "f0f8ff"},
      {"fuchsia", 0, 0, "fuchsia"},
      {"fuchsia", 1, -1, "ff00ff"},
      {"magenta", 1, -1, "ff00ff"},
      {"aqua", 0, -1, "00ffff"},
      {"cyan", 2, -1, "00ffff"},
      {"lightgrey", 1, -1, "d3d3d3"},
      {"tan", 0, -1, "d2b48c"},
      {"yellow", 7, -1, "ffff00"},
      {"Red", 0, 0, "Red"},
      {"Red", 1, 0, "Red"},
      {"grey", 0, 0, "grey"},
      {"grey", 1, 0, "grey"},
      {"lightgray", 1, 0, "lightgray"},
      {"", 1, 0, ""},
      {"navy ", 1, 0, "navy "},
      {"nav", 1, 0, "nav"},
      {"navyblue", 1, 0, "navyblue"},
      {"zzz", 1, 0, "zzz"},
      {"#ff0000", 1, 0, "#ff0000"},
  };
  for (const Case& c : cases) {
    const Result r = color_code(c.name, Arg::val(c.mode));
    EXPECT_EQ(r.status, c.status) << c.name << " mode " << c.mode;
    EXPECT_EQ(r.text, c.after) << c.name << " mode " << c.mode;
  }
  EXPECT_EQ(color_code("aliceblue", Arg::omit()).status, 0) << "the mode defaults to 0";
  EXPECT_EQ(color_code("navy", Arg::omit()).text, "000080");
}

TEST(ColorCode, OverwritesSevenBytesOverAShorterName) {
  Runtime rt;
  rt.text("c", 9, "red");
  auto b = rt.bytes("c");
  // The text ff0000 and its NUL fill bytes 0 to 6, so byte 7 is the first that must survive. The
  // comparison gives its length, 9, because a plain C string would end at the NUL in the middle.
  b[7] = 'x';
  b[8] = '\0';
  ASSERT_EQ(rt.call("Color_Code", {Arg::var("c"), Arg::val(0)}), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 9), std::string("ff0000\0x\0", 9));
}

// "name": [r, g, b] entries of the package's index.js.
std::map<std::string, std::string> read_keywords(std::ifstream& in) {
  std::stringstream s;
  s << in.rdbuf();
  const std::string js = s.str();
  std::map<std::string, std::string> keywords;
  std::size_t at = 0;
  while ((at = js.find('"', at)) != std::string::npos) {
    const std::size_t name_end = js.find('"', at + 1);
    const std::size_t open = js.find('[', name_end);
    const std::size_t close = js.find(']', open);
    // One check is enough for the three searches: a find that starts at npos gives npos again.
    if (name_end == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    int r = 0, g = 0, b = 0;
    if (std::sscanf(js.c_str() + open, "[%d , %d , %d ]", &r, &g, &b) == 3) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
      keywords[js.substr(at + 1, name_end - at - 1)] = hex;
    }
    // Going on from the bracket skips the name's closing quote, which would otherwise be taken for
    // the start of the next name.
    at = close;
  }
  return keywords;
}

TEST(ColorCode, MatchesTheCssKeywordList) {
  const std::string path = std::string(TESSERA_SOURCE_DIR) + "/build/npm/node_modules/color-name/index.js";
  std::ifstream in(path);
  if (!in) {
    // Both branches leave the test, so nothing below runs without the file.
    if (std::getenv("CI") != nullptr) FAIL() << path << " is missing: tessera.sh installs it";
    GTEST_SKIP() << path << " is missing: run ./tessera.sh build to install it";
  }
  const std::map<std::string, std::string> keywords = read_keywords(in);
  ASSERT_GE(keywords.size(), 140u) << "could not read " << path;

  // Alternative spellings, and the one keyword added after the level-3 list.
  const std::set<std::string> not_recognised = {"darkgrey",  "darkslategrey",  "dimgrey",   "grey",
                                                "lightgray", "lightslategrey", "slategrey", "rebeccapurple"};
  std::size_t recognised = 0;
  for (const auto& [name, hex] : keywords) {
    const bool known = !not_recognised.contains(name);
    const Result all = color_code(name, Arg::val(1));
    EXPECT_EQ(all.status, known ? -1 : 0) << name;
    EXPECT_EQ(all.text, known ? hex : name) << name;
    const Result short_only = color_code(name, Arg::val(0));
    // The length limit applies in mode 0 alone: maroon gives -1, fuchsia 0.
    EXPECT_EQ(short_only.status, known && name.size() <= 6 ? -1 : 0) << name << " in mode 0";
    recognised += known;
  }
  EXPECT_EQ(recognised, 140u) << "the package's keywords, without the alternative spellings, are the 140";
}

}  // namespace
}  // namespace tessera
