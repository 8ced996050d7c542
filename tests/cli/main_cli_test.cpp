// The tool's own messages: unknown words named with the nearest known one,
// options that need another, the version, and the exit codes in the help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/budget.hpp"
#include "cli/command_line.hpp"

namespace {

// Pastes args unquoted into a shell command, so the shell splits them at spaces and a case can be
// written as one string. Output goes through a temporary file whose name holds the process id,
// which keeps test processes running at the same time apart; it is read into out, replacing what
// was there, and then removed.
int run_tool(const std::string& args, std::string& out) {
  const std::string path = "/tmp/tessera-main-test-" + std::to_string(getpid()) + ".txt";
  // The order of the redirections matters: 2>&1 after >path sends the error stream to the file
  // too, while the other way round it would miss the file.
  const int status = std::system((std::string(TESSERA_CLI) + " " + args + " >" + path + " 2>&1").c_str());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  std::remove(path.c_str());
  // std::system gives a wait status, not an exit code, so the code has to be unpacked; -1 matches
  // no expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolMessages, WrongWordsAreNamedWithTheNearestAndExitWithTwo) {
  struct Case {
    const char* args;
    int code;
    const char* says;
  };
  // Each says is a substring of the combined output. The newline after zzzzzzzz requires the
  // message to end there, with no suggestion following.
  const Case cases[] = {
      {"tablea-art", 2, "unknown command tablea-art; did you mean table-art?"},
      {"fnt-art", 2, "unknown command fnt-art; did you mean font-art?"},
      {"zzzzzzzz", 2, "unknown command zzzzzzzz\n"},
      {"table-art --clases 1", 2, "unknown option --clases for table-art; did you mean --classes?"},
      {"font-art --font-sise=3", 2, "unknown option --font-sise for font-art; did you mean --font-size?"},
      {"table-art -x", 2, "unknown option -x for table-art; did you mean -o?"},
      {"font-art -o - -qfoo", 2, "unknown option -q for font-art; did you mean -o?"},
      {"table-art --max-memory 12X", 2, "--max-memory: not a byte count"},
      {"filter --new 2x2 -o x.png --threads 0 Mono_Grayscale", 2, "--threads 0: not an integer in range 1 to 256"},
      {"table-art --dither ordered -o -", 2, "--dither requires --reduce"},
      {"table-art --cell 99", 2, "--cell"},
      {"--version", 0, "tessera 0."},
      {"--help", 0, "Exit codes: 0 done; 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(run_tool(c.args, out), c.code) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(ToolMessages, OptionHelpShowsDefaultsAndRanges) {
  std::string out;
  ASSERT_EQ(run_tool("table-art --help", out), 0) << out;
  for (const char* shown : {"--cell INT:INT in [1 - 64]=1", "--class-threshold INT:INT in [1 - 2147483647]",
                            "--plan TEXT:PLAN=auto", "the pitch of the cells grows by it"})
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
}

// Parsing only fills the options: nothing is applied or printed.
TEST(ToolMessages, TheCommandLineIsParsedIntoOptions) {
  // Puts the program name in front as argv[0]. The list is taken by value, so the insertion
  // changes only this call's copy.
  const auto parse = [](std::vector<const char*> argv, tessera::cli::CommandLine& line) {
    argv.insert(argv.begin(), "tessera");
    return tessera::cli::parse_command_line(static_cast<int>(argv.size()), argv.data(), line);
  };
  tessera::cli::CommandLine table;
  const tessera::cli::ParsedLine t =
      parse({"table-art", "photos/in.png", "--plan", "3", "--threads", "2", "--max-memory", "2k", "--force"}, table);
  ASSERT_TRUE(t.run) << t.err;
  EXPECT_TRUE(t.out.empty() && t.err.empty());
  EXPECT_EQ(table.command, tessera::cli::Command::TableArt);
  // No -o was given: the expected name comes from photos/in.png, with the directory dropped and
  // the extension replaced.
  EXPECT_EQ(table.table.output, "in.html");
  EXPECT_EQ(table.table.plan, 3);
  EXPECT_EQ(table.table.threads, 2);
  EXPECT_EQ(table.max_memory, 2000u);
  EXPECT_TRUE(table.force);

  tessera::cli::CommandLine filter;
  ASSERT_TRUE(parse({"filter", "a.png", "--threads", "3", "Mono_Grayscale", "-1", "-o", "b.png"}, filter).run);
  EXPECT_EQ(filter.command, tessera::cli::Command::Filter);
  EXPECT_EQ(filter.filter.threads, 3);
  EXPECT_EQ(filter.filter.output, "b.png");
  // The -1 after a filter name stays in the chain as a word, while the -o that follows it is still
  // read as an option.
  EXPECT_EQ(filter.filter.chain, (std::vector<std::string>{"Mono_Grayscale", "-1"}));

  tessera::cli::CommandLine help;
  const tessera::cli::ParsedLine h = parse({"font-art", "--help"}, help);
  // Help is a success that must not go on to run a command: run is false, the exit code 0, and the
  // text is returned in out.
  EXPECT_FALSE(h.run);
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_NE(h.out.find("--max-memory"), std::string::npos) << h.out;
}

TEST(ToolMessages, ByteCountsTakeOneSuffix) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  // Suffixes are decimal, so 3k is 3000. The largest 64-bit value is 18446744073709551615:
  // 18446744073G fits below it, 18446744074G does not and gives no value instead of wrapping
  // round.
  const Case cases[] = {
      {"0", 0},
      {"12", 12},
      {"3k", 3000},
      {"2M", 2'000'000},
      {"5G", 5'000'000'000},
      {"18446744073G", 18'446'744'073'000'000'000u},
      {"18446744074G", std::nullopt},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"k", std::nullopt},
      {"1.5G", std::nullopt},
      {"12kb", std::nullopt},
      {"2m", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
  };
  // Two optionals are equal when both are empty or both hold the same number, so a refused text is
  // not mistaken for a count of 0.
  for (const Case& c : cases) EXPECT_EQ(tessera::cli::parse_byte_count(c.text), c.bytes) << c.text;
}

}  // namespace
