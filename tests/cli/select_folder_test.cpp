// tessera select-folder: the dialog through the runtime's hook (the title
// converted to code page 932, the initial folder, the statuses), and the tool
// itself, which cancels when standard input is not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <tessera/runtime.hpp>

#include "cli/command_line.hpp"
#include "cli/select_folder.hpp"
#include "host/folder.hpp"
#include "host/status.hpp"

namespace tessera {
namespace {

// The terminal's encoding as the tool reads it from the environment, for
// the length of one test.
struct Locale {
  // Stays empty when LC_ALL was not set, which lets the destructor tell an unset variable from one
  // set to an empty string.
  std::optional<std::string> saved;
  explicit Locale(const char* name) {
    // The value is copied before setenv runs, since changing the environment may invalidate the
    // pointer getenv returned.
    if (const char* v = std::getenv("LC_ALL")) saved = v;
    setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    if (saved)
      setenv("LC_ALL", saved->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
};

TEST(SelectFolder, RunsTheDialogThroughTheRuntime) {
  const Locale utf8("C.UTF-8");
  // 301 bytes with the slash, long enough to be refused with kSizeMismatch although the dialog did
  // return an answer.
  const std::string long_path = "/" + std::string(300, 'a');
  struct Case {
    const char* what;
    cli::SelectFolderOptions options;
    std::optional<std::string> answer;
    std::int32_t status;
    std::string title;  // as the dialog gets it
  };
  // In the converted title, four characters of three UTF-8 bytes each (12 bytes) reach the dialog
  // as four two-byte codes (8 bytes).
  const Case cases[] = {
      {"chosen", {"/tmp", "Pictures"}, "/tmp/pictures", kDone, "Pictures"},
      {"title converted",
       {"", "\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80"},
       "/srv",
       kDone,
       "\x83\x74\x83\x48\x83\x8b\x83\x5f"},
      {"default title", {"", ""}, "/", kDone, kDefaultFolderTitle},
      {"cancelled", {"/tmp", "x"}, std::nullopt, kUnsuitable, "x"},
      {"too long", {"", "x"}, long_path, kSizeMismatch, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime rt;
    std::optional<FolderRequest> asked;
    rt.folder_dialog = [&](const FolderRequest& r) {
      asked = r;
      return c.answer;
    };
    // A marker value: any status other than kDone must leave the caller's path as it was.
    std::string path = "untouched";
    EXPECT_EQ(cli::select_folder(rt, c.options, path), c.status);
    // The answer is dereferenced only for kDone, because the cancelled case holds no value.
    EXPECT_EQ(path, c.status == kDone ? *c.answer : "untouched");
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->title, c.title);
    EXPECT_EQ(asked->initial, c.options.initial);
  }
}

TEST(SelectFolder, TheToolCancelsWithoutATerminalAndParsesItsOptions) {
  // The process id keeps test processes running at the same time from sharing output files.
  const std::string out_path = "/tmp/tessera-select-folder-" + std::to_string(getpid());
  const std::string command = std::string(TESSERA_CLI) + " select-folder --initial /tmp --title Pick </dev/null >" +
                              out_path + ".out 2>" + out_path + ".err";
  const int status = std::system(command.c_str());
  // Reading also deletes the file, so each can be read only once; a file that could not be opened
  // gives an empty string.
  const auto read = [](const std::string& p) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(p.c_str());
    return text.str();
  };
  // Both files are read before the assertion below, so they are removed even if it ends the test.
  const std::string out = read(out_path + ".out"), err = read(out_path + ".err");
  // std::system returns a wait status, whose exit code is meaningful only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "tessera: select-folder: no folder chosen\n");

  cli::CommandLine line;
  const char* argv[] = {"tessera", "select-folder", "--initial", "/srv/in", "--title", "Choose"};
  EXPECT_TRUE(cli::parse_command_line(6, argv, line).run);
  EXPECT_EQ(line.command, cli::Command::SelectFolder);
  EXPECT_EQ(line.select_folder.initial, "/srv/in");
  EXPECT_EQ(line.select_folder.title, "Choose");
}

}  // namespace
}  // namespace tessera
