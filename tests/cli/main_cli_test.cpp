// The tool's own messages: unknown words named with the nearest known one,
// options that need another, the version, and the exit codes in the help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int run_tool(const std::string& args, std::string& out) {
  const std::string path = "/tmp/tessera-main-test-" + std::to_string(getpid()) + ".txt";
  const int status = std::system((std::string(TESSERA_CLI) + " " + args + " >" + path + " 2>&1").c_str());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  std::remove(path.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolMessages, WrongWordsAreNamedWithTheNearestAndExitWithTwo) {
  struct Case {
    const char* args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"tablea-art", 2, "unknown command tablea-art; did you mean table-art?"},
      {"fnt-art", 2, "unknown command fnt-art; did you mean font-art?"},
      {"zzzzzzzz", 2, "unknown command zzzzzzzz\n"},
      {"table-art --clases 1", 2, "unknown option --clases for table-art; did you mean --classes?"},
      {"font-art --font-sise=3", 2, "unknown option --font-sise for font-art; did you mean --font-size?"},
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

}  // namespace
