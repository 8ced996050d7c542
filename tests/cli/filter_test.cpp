// The filter chain: parameters by name, by position and omitted, and the
// chain run end to end by the tool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/filter.hpp"
#include "cli/picture_io.hpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using cli::ChainStep;

// In every case the first word is the command and the rest are its parameters. parse_step must
// give one argument per declared parameter, so a slot nobody filled still appears, as Omitted.
TEST(FilterChain, ParametersByNamePositionAndOmission) {
  struct Case {
    std::vector<std::string> words;
    std::vector<Arg::Kind> kinds;
    std::vector<std::int32_t> values;  // for the Value arguments, in order
  };
  using K = Arg::Kind;
  // A named parameter goes to its own slot and does not use up a position. In "mode=7", "-1" the
  // name fills the fourth slot and -1 still lands in the first, so the values read in slot order
  // are -1, 7. The word "_" leaves its position out, and 0xFFFFFFFF is accepted as the 32-bit
  // pattern of -1.
  const Case cases[] = {
      {{"Mono_Grayscale"}, {K::Omitted, K::Omitted, K::Omitted, K::Omitted}, {}},
      {{"Mono_Grayscale", "3", "0xffffff", "0", "_"}, {K::Value, K::Value, K::Value, K::Omitted}, {3, 0xFFFFFF, 0}},
      {{"Mono_Grayscale", "mode=7", "-1"}, {K::Value, K::Omitted, K::Omitted, K::Value}, {-1, 7}},
      {{"Mono_Grayscale", "dark=0xFF0000", "5"}, {K::Value, K::Omitted, K::Value, K::Omitted}, {5, 0xFF0000}},
      {{"Mono_Grayscale", "light=0xFFFFFFFF"}, {K::Omitted, K::Value, K::Omitted, K::Omitted}, {-1}},
  };
  for (const Case& c : cases) {
    ChainStep step;
    std::string error;
    ASSERT_TRUE(cli::parse_step(c.words, step, error)) << error;
    // Fatal on a mismatch, because the loop below indexes args by the length of kinds.
    ASSERT_EQ(step.args.size(), c.kinds.size());
    std::vector<std::int32_t> values;
    for (std::size_t k = 0; k < c.kinds.size(); ++k) {
      EXPECT_EQ(step.args[k].kind, c.kinds[k]) << c.words.back() << " #" << k;
      // Only Value arguments are collected, so the expected list holds no entry for an omitted
      // slot.
      if (step.args[k].kind == K::Value) values.push_back(step.args[k].value);
    }
    EXPECT_EQ(values, c.values) << c.words.back();
  }
}

TEST(FilterChain, BadNamesAndValuesAreRefusedByName) {
  struct Case {
    std::vector<std::string> words;
    const char* says;
  };
  // Mono_Grayscale has four parameters, so "5" is the first word with no slot. The value
  // 99999999999 does not fit in 32 bits; given by position, it is still reported under the name of
  // its slot, source. An explicit "_" is refused where the parameter has no default.
  const Case cases[] = {
      {{"No_Such"}, "no command named No_Such"},
      {{"Mono_Grayscale", "colour=1"}, "no parameter named colour"},
      {{"Mono_Grayscale", "mode=seven"}, "parameter mode: not an integer: seven"},
      {{"Mono_Grayscale", "99999999999"}, "parameter source: not an integer"},
      {{"Mono_Grayscale", "1", "2", "3", "4", "5"}, "too many parameters at 5"},
      {{"Mono_Grayscale", "mode=1", "mode=2"}, "parameter mode given twice"},
      {{"Convert_TableArt_Direct", "_"}, "parameter params: has no default"},
      {{"Convert_TableArt_Direct", "1,2,x"}, "not a comma-separated list of integers"},
  };
  for (const Case& c : cases) {
    ChainStep step;
    std::string error;
    EXPECT_FALSE(cli::parse_step(c.words, step, error)) << c.says;
    // A substring is enough, so a case need only give the part of the message that identifies its
    // cause.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::vector<ChainStep> steps;
  std::string error;
  // The word "--" ends one step and starts the next; each step is then parsed with its own
  // command's parameters.
  ASSERT_TRUE(cli::parse_chain({"Mono_Grayscale", "--", "Mono_TwoTone", "blocks=2"}, steps, error)) << error;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_STREQ(steps[1].command->name, "Mono_TwoTone");
  EXPECT_FALSE(cli::parse_chain({"Mono_Grayscale", "--"}, steps, error)) << "an empty step";
}

// Arrays and texts a command writes are made by the tool when left out, at
// the size the command needs: a map of a pixel each (more when the parameter
// array names larger maps), texts with room for the page.
TEST(FilterChain, OutputArraysAndTextsAreMadeByTheTool) {
  // One step and one error string serve all the parses below, so parse_step has to replace the
  // arguments and flags of the previous command rather than add to them.
  ChainStep step;
  std::string error;
  ASSERT_TRUE(cli::parse_step({"Get_Color", "mode=216"}, step, error)) << error;
  // One flag per parameter: only the colour map, which the command writes, is marked as made. The
  // omitted inputs before it are not.
  EXPECT_EQ(step.made, (std::vector<bool>{false, false, false, true}));
  ASSERT_TRUE(cli::parse_step({"Get_Color", "_", "_", "_", "_"}, step, error)) << error;
  EXPECT_TRUE(step.made[3]);
  ASSERT_TRUE(cli::parse_step({"Convert_TableArt_Direct", "3,5,4,0,0,0"}, step, error)) << error;
  EXPECT_EQ(step.made, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(cli::parse_step({"Convert_TableArt_Direct"}, step, error)) << "the parameter array is the user's";
  EXPECT_NE(error.find("parameter params is required"), std::string::npos) << error;

  Runtime rt;
  ASSERT_TRUE(cli::parse_step({"Get_Color"}, step, error)) << error;
  // The arrays are created in the runtime, and the argument's text holds the name to look them up
  // by.
  cli::make_outputs(rt, step, 320, 240);
  EXPECT_EQ(rt.ints(step.args[3].text).size(), 320u * 240u);
  ASSERT_TRUE(cli::parse_step({"Convert_TableArt_Direct", "3,5,4,0,0,0"}, step, error)) << error;
  cli::make_outputs(rt, step, 6, 4);
  EXPECT_EQ(rt.record(step.args[1].text).count, 64 * 1024);
  // The parameter array names 5 x 4 = 20 pixels, fewer than the picture's 6 x 4 = 24, so the
  // picture decides: 24 * 128 + 65536 = 68608.
  EXPECT_EQ(rt.record(step.args[2].text).count, 6 * 4 * 128 + 64 * 1024);
  ASSERT_TRUE(cli::parse_step({"Convert_TableArt_Direct", "3,50,40,0,0,0"}, step, error)) << error;
  cli::make_outputs(rt, step, 6, 4);
  // Here 50 x 40 = 2000 pixels exceed the picture's 24, giving 2000 * 128 + 65536 = 321536.
  EXPECT_EQ(rt.record(step.args[2].text).count, 50 * 40 * 128 + 64 * 1024) << "the sizes the parameter array names";
}

// Runs the tool through the shell and hands back its error output in err. The shell splits args
// into words, so paths inside it must contain no spaces or shell characters.
int run_tool(const std::string& args, std::string& err) {
  // The process id keeps test processes running side by side from overwriting each other's
  // messages.
  const std::string err_path = "/tmp/tessera-filter-test-" + std::to_string(getpid()) + ".txt";
  const int status = std::system((std::string(TESSERA_CLI) + " " + args + " 2>" + err_path).c_str());
  std::ifstream in(err_path);
  std::stringstream text;
  text << in.rdbuf();
  err = text.str();
  fs::remove(err_path);
  // std::system gives a wait status, not an exit code, so it has to be unpacked. A tool that did
  // not exit normally yields -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FilterChain, RunsCommandAfterCommandOnThePicture) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-filter-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Runtime rt;
  rt.add_screen(1, 3, 2);
  rt.set_picture(1, std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080});
  std::string error;
  ASSERT_TRUE(io::write_picture(dir / "in.png", io::picture_of_screen(rt, 1), error)) << error;

  // Gray, then through a red ramp: each pixel is (v, 0, 0) with v its gray level.
  std::string err;
  ASSERT_EQ(run_tool("filter " + (dir / "in.png").string() + " -o " + (dir / "out.bmp").string() +
                         " Mono_Grayscale -- Mono_Grayscale light=0xff0000",
                     err),
            0)
      << err;
  std::optional<io::Picture> out = io::read_picture(dir / "out.bmp", error);
  ASSERT_TRUE(out) << error;
  io::load_into_screen(rt, 2, *out);
  // Pure red, green and blue have gray levels 76, 149 and 29; white, black and 0x808080 keep 255,
  // 0 and 128. The second step puts that level in the red channel alone, hence the shift by 16.
  EXPECT_EQ(rt.picture(2), (std::vector<uint32_t>{76u << 16, 149u << 16, 29u << 16, 255u << 16, 0, 128u << 16}));

  EXPECT_EQ(run_tool("filter --new 4x3 -o " + (dir / "new.png").string() + " Mono_Grayscale dark=0x0000ff", err), 0)
      << err;
  out = io::read_picture(dir / "new.png", error);
  ASSERT_TRUE(out) << error;
  // The size after --new is width first: 4x3 is 4 wide.
  EXPECT_EQ(out->width, 4);

  // A refused command stops the chain with its status; nothing is written.
  EXPECT_NE(
      run_tool("filter " + (dir / "in.png").string() + " -o " + (dir / "bad.png").string() + " Mono_Grayscale source=9",
               err),
      0);
  EXPECT_NE(err.find("Mono_Grayscale returned -1"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "bad.png"));
  EXPECT_NE(
      run_tool("filter " + (dir / "in.png").string() + " -o " + (dir / "bad.png").string() + " Mono_Grayscale mode=x",
               err),
      0);
  // This value fails while the words are parsed, unlike source=9 above, which parses and is
  // refused by the command itself.
  EXPECT_NE(err.find("parameter mode"), std::string::npos) << err;
  fs::remove_all(dir);
}

TEST(FilterChain, GetColorRunsWithoutAColourMapFromTheUser) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-filter-map-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Runtime rt;
  rt.add_screen(3, 320, 240);
  std::vector<std::uint32_t> colours(320 * 240);
  // Multiplying by an odd number and keeping 24 bits gives each pixel a different colour: 0,
  // 0x3779B1, 0x6EF362 and so on.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  rt.set_picture(3, colours);
  std::string error;
  ASSERT_TRUE(io::write_picture(dir / "in.png", io::picture_of_screen(rt, 3), error)) << error;
  std::string err;
  ASSERT_EQ(run_tool("filter " + (dir / "in.png").string() + " -o " + (dir / "out.png").string() +
                         " Get_Color mode=216 method=2",
                     err),
            0)
      << err;
  const std::optional<io::Picture> out = io::read_picture(dir / "out.png", error);
  ASSERT_TRUE(out) << error;

  // The same command called with a map of W x H zeros made by hand.
  rt.add_screen(0, 320, 240);
  rt.set_active(0);
  rt.int_array("colours", 320 * 240, 0);
  // Repeats the tool's run in this process: first parameter left out, mode 216, method 2, and the
  // map passed by name.
  ASSERT_EQ(rt.call("Get_Color", {Arg::omit(), Arg::val(216), Arg::val(2), Arg::var("colours")}), 0);
  EXPECT_EQ(out->pixels, io::picture_of_screen(rt, 0).pixels);
  fs::remove_all(dir);
}

// --threads splits the commands' rows: the picture is the same for 1 and 7
// threads on a picture large enough to be split; a count out of range is a
// wrong command line.
TEST(FilterChain, ThreadsGiveTheSamePicture) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-filter-threads-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Runtime rt;
  rt.add_screen(3, 800, 600);
  std::vector<std::uint32_t> colours(800 * 600);
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  rt.set_picture(3, colours);
  std::string error, err;
  ASSERT_TRUE(io::write_picture(dir / "in.png", io::picture_of_screen(rt, 3), error)) << error;
  std::vector<std::uint8_t> pictures[2];
  // The 600 rows do not divide evenly by 7, so the threads cannot all get equal shares.
  for (const int threads : {1, 7}) {
    const fs::path out = dir / ("out" + std::to_string(threads) + ".png");
    ASSERT_EQ(
        run_tool("filter --threads " + std::to_string(threads) + " " + (dir / "in.png").string() + " -o " +
                     out.string() + " HLS_Control 3 40 -20 30 -- Get_Color mode=216 method=1 -- Mono_TwoTone blocks=1",
                 err),
        0)
        << err;
    const std::optional<io::Picture> picture = io::read_picture(out, error);
    ASSERT_TRUE(picture) << error;
    pictures[threads == 1 ? 0 : 1] = picture->pixels;
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // Zero, a count above the range and a word that is no number must all end with status 2 and a
  // message naming the option.
  for (const char* bad : {"0", "257", "x"}) {
    EXPECT_EQ(run_tool("filter --threads " + std::string(bad) + " --new 4x3 -o " + (dir / "bad.png").string() +
                           " Mono_Grayscale",
                       err),
              2)
        << bad;
    EXPECT_NE(err.find("--threads"), std::string::npos) << err;
  }
  // Reached only when no fatal assertion has returned earlier; after such a failure the pictures
  // stay on disk.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessera
