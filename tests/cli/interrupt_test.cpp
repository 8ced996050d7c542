// Ctrl-C while the tool works: a command that tests the Escape key stops, and
// the tool writes nothing, or with --keep-partial the partial page closed so
// that it renders (and says so); anywhere else the tool ends at once and
// leaves no output file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/picture_io.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using test::file_text;

namespace fs = std::filesystem;

struct Outcome {
  int exit_code;
  std::string err;
};

// Starts the tool, interrupts it after `after`, and waits for it.
Outcome interrupt_tool(const std::vector<std::string>& args, std::chrono::milliseconds after, const fs::path& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TESSERA_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSERA_CLI, argv.data());
    _exit(127);
  }
  std::this_thread::sleep_for(after);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  // Interrupted before its handler was in place, the tool dies of the signal:
  // that too is ending at once.
  const int code =
      WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT ? 130 : -1);
  return {code, text.str()};
}

// Without --keep-partial, Ctrl-C leaves no output file, wherever it lands;
// with it, a stopped table is closed after its last row so that it renders.
TEST(Interrupt, CtrlCLeavesNoFileOrWithKeepPartialAClosedPartialPage) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-interrupt-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Runtime rt;
  rt.add_screen(1, 1200, 900);
  test::Prng rng(5);
  test::random_picture(rt, 1, rng, 0);
  std::string error;
  ASSERT_TRUE(io::write_picture(dir / "big.bmp", io::picture_of_screen(rt, 1), error)) << error;

  bool saw_partial = false, saw_immediate = false, saw_refused = false;
  for (const bool keep : {false, true}) {
    for (int ms : {300, 900, 1500, 2500}) {
      SCOPED_TRACE(std::to_string(ms) + " ms" + (keep ? ", --keep-partial" : ""));
      const fs::path out = dir / "out.html";
      fs::remove(out);
      std::vector<std::string> args = {"table-art", (dir / "big.bmp").string(), "-o", out.string()};
      if (keep) args.push_back("--keep-partial");
      const Outcome r = interrupt_tool(args, std::chrono::milliseconds(ms), dir / "err.txt");
      if (r.exit_code == 0) continue;  // finished before the interrupt
      for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
      if (r.exit_code == 130) {
        EXPECT_FALSE(fs::exists(out)) << "no output file: " << r.err;
        const bool stopped = r.err.find("Convert_TableArt stopped by Ctrl-C; nothing written") != std::string::npos;
        EXPECT_TRUE(stopped || r.err.find("interrupted") != std::string::npos || r.err.empty()) << r.err;
        (stopped ? saw_refused : saw_immediate) = true;
        EXPECT_FALSE(stopped && keep) << r.err;
        continue;
      }
      saw_partial = true;
      EXPECT_TRUE(keep) << r.err;
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_NE(r.err.find("the output is partial"), std::string::npos) << r.err;
      ASSERT_TRUE(fs::exists(out));
      const std::string page = file_text(out);
      // The default form omits the row end tags: the table closes right
      // after the last row's cells.
      const std::string tail = "></table>\r\n</body>\r\n</html>\r\n";
      ASSERT_GE(page.size(), tail.size());
      EXPECT_EQ(page.substr(page.size() - tail.size()), tail) << "closed after its last row";
    }
  }
  EXPECT_TRUE(saw_partial || saw_immediate || saw_refused) << "the tool was never interrupted";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessera
