// The folder dialog through the platform's hook: the title copied to the
// scratch buffer (the default when empty, cut on whole Shift-JIS
// characters), the initial folder, the statuses, the path limit and the
// variable's size; and the tool's terminal prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <tessera/runtime.hpp>

#include "cli/folder_prompt.hpp"
#include "host/folder.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// A folder with a subfolder and a file, removed afterwards.
struct Folders {
  std::string root;
  Folders() {
    char pattern[] = "/tmp/tessera_folder_XXXXXX";
    root = mkdtemp(pattern);
    mkdir((root + "/sub").c_str(), 0700);
    std::ofstream(root + "/file.txt") << "x";
  }
  ~Folders() {
    std::remove((root + "/file.txt").c_str());
    rmdir((root + "/sub").c_str());
    rmdir(root.c_str());
  }
};

// The tool's prompt fed with the given lines.
std::optional<std::string> prompted(const FolderRequest& request, const std::string& input,
                                    std::string* shown = nullptr) {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  std::optional<std::string> answer = cli::prompt_for_folder(request, input.empty() ? stdin : in, out);
  std::fclose(out);
  if (shown != nullptr) *shown = std::string(text, size);
  std::free(text);
  if (in != nullptr) std::fclose(in);
  return answer;
}

TEST(SelectFolderDialog, AnswersThroughTheHook) {
  Folders dirs;
  const std::string long_path = "/" + std::string(300, 'a');
  struct Case {
    const char* what;
    std::string input;  // the lines typed
    std::int32_t want;
    std::string path;  // the variable's text afterwards
    std::size_t capacity = 260;
  };
  const Case cases[] = {
      {"cancel with an empty line", "\n", kUnsuitable, "old"},
      {"end of input", "", kUnsuitable, "old"},
      {"a directory", dirs.root + "/sub\n", kDone, dirs.root + "/sub"},
      {"relative to the initial folder", "sub/../sub\n", kDone, dirs.root + "/sub"},
      {"a file, then the end", dirs.root + "/file.txt\n", kUnsuitable, "old"},
      {"a missing path, then a directory", dirs.root + "/none\n" + dirs.root + "\n", kDone, dirs.root},
      {"the path does not fit the variable", dirs.root + "/sub\n", kSizeMismatch, "old", 8},
  };
  for (const Case& c : cases) {
    test::Fixture f(4, 4);
    f.text("path", c.capacity, "old");
    f.rt.folder_dialog = [&](const FolderRequest& r) -> std::optional<std::string> {
      if (c.input.empty()) return std::nullopt;
      return prompted(r, c.input);
    };
    EXPECT_EQ(f.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str("Pick"), Arg::str(dirs.root)}), c.want)
        << c.what;
    EXPECT_EQ(f.rt.text("path"), c.path) << c.what;
    ASSERT_EQ(f.rt.folder_requests.size(), 1u) << c.what;
    EXPECT_EQ(f.rt.folder_requests[0].title, "Pick");
    EXPECT_EQ(f.rt.folder_requests[0].initial, dirs.root);
    EXPECT_EQ(f.rt.folder_requests[0].owner, f.rt.window_of(0));
    EXPECT_TRUE(f.rt.repaints.empty());
  }
  // A path over the limit of 260 bytes is no path: -2, the variable untouched.
  test::Fixture f(4, 4);
  f.text("path", 1024, "old");
  f.rt.folder_dialog = [&](const FolderRequest&) -> std::optional<std::string> { return long_path; };
  EXPECT_EQ(f.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str(""), Arg::str("")}), kSizeMismatch);
  EXPECT_EQ(f.rt.text("path"), "old");
  f.rt.folder_dialog = [&](const FolderRequest&) -> std::optional<std::string> { return std::string(259, 'b'); };
  EXPECT_EQ(f.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str(""), Arg::str("")}), kDone);
  EXPECT_EQ(f.rt.text("path"), std::string(259, 'b'));
  // Without a dialog the runtime cancels.
  f.rt.folder_dialog = nullptr;
  EXPECT_EQ(f.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str(""), Arg::str("")}), kUnsuitable);
}

TEST(SelectFolderDialog, TitleInTheScratchBufferAndTheDefaultTitle) {
  test::Fixture f(4, 4);
  f.text("path", 260);
  // The title is copied before the initial folder is fetched (which replaces
  // the fetched text); an empty title becomes the default.
  ASSERT_EQ(f.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str(""), Arg::str("/tmp")}), kUnsuitable);
  EXPECT_STREQ(f.rt.scratch().data(), kDefaultFolderTitle);
  ASSERT_EQ(f.rt.folder_requests.size(), 1u);
  EXPECT_EQ(f.rt.folder_requests[0].title, kDefaultFolderTitle);
  EXPECT_EQ(f.rt.folder_requests[0].initial, "/tmp");
  EXPECT_EQ(std::strlen(kDefaultFolderTitle), 26u);
  ASSERT_EQ(f.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str("My title"), Arg::str("")}), kUnsuitable);
  EXPECT_STREQ(f.rt.scratch().data(), "My title");
  EXPECT_EQ(f.rt.folder_requests[1].initial, "");

  // Cut on whole Shift-JIS characters.
  struct Cut {
    const char* text;
    std::size_t size;
    const char* want;
  };
  const Cut cuts[] = {{"abcdef", 4, "abc"},
                      {"a\x83\x74"
                       "b",
                       3, "a"},
                      {"a\x83\x74"
                       "b",
                       4, "a\x83\x74"},
                      {"ab\x83", 10, "ab"},
                      {"", 1, ""}};
  for (const Cut& c : cuts) {
    char out[16];
    std::memset(out, 'z', sizeof out);
    copy_shift_jis(c.text, out, c.size);
    EXPECT_STREQ(out, c.want) << c.text << " in " << c.size;
  }
}

TEST(FolderPrompt, ShowsTheTitleForTheTerminalAndResolvesPaths) {
  Folders dirs;
  std::string shown;
  EXPECT_EQ(prompted({0, "Pick", ""}, dirs.root + "/sub/..\n", &shown), dirs.root);
  EXPECT_NE(shown.find("Pick"), std::string::npos);
  std::string absolute;
  EXPECT_EQ(cli::resolve_folder(dirs.root + "/file.txt", "", absolute), cli::FolderCheck::NotADirectory);
  EXPECT_EQ(cli::resolve_folder(dirs.root + "/missing", "", absolute), cli::FolderCheck::Missing);
  EXPECT_EQ(cli::resolve_folder("sub", dirs.root, absolute), cli::FolderCheck::Directory);
  EXPECT_EQ(absolute, dirs.root + "/sub");
  // The default title converts from code page 932 (UTF-8 here when the
  // terminal is; the bytes as they are where they do not convert).
  const std::string title = cli::title_for_terminal(kDefaultFolderTitle);
  EXPECT_FALSE(title.empty());
}

}  // namespace
}  // namespace tessera
