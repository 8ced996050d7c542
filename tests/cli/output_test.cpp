// Output files: read-only files refused unless forced, links written
// through to their targets, FIFOs and character devices written directly,
// and nothing but the file itself left in its folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/output.hpp"
#include "support/files.hpp"

namespace tessera::cli {
namespace {

using test::file_text;

namespace fs = std::filesystem;

// One scratch folder per test, deleted with its contents on destruction, so it also goes when an
// ASSERT returns early from the test.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X's in place, so this has to be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/tessera-output-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    // The error_code overloads report through ec instead of throwing, as an exception leaving a
    // destructor would end the program. An absent ro entry is ignored for the same reason.
    std::error_code ec;
    fs::permissions(path / "ro", fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order; sorted names can be compared with a literal list.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The unnamed stream closes at the end of its statement, so the text is written before chmod sets
// the mode. Setting the mode last also allows 0444 files and overrides the umask.
void make_file(const fs::path& p, const std::string& text, mode_t mode) {
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Drops the file type bits: a regular file's 0100444 becomes 0444.
  return st.st_mode & 07777;
}

// The force setting outlasts the call that makes it, so a destructor turns it off again, even
// after a failed ASSERT.
struct ForceOff {
  ~ForceOff() { set_force(false); }
};

TEST(Output, ReadOnlyFilesAreRefusedUnlessForcedAndKeepTheirMode) {
  TempDir dir;
  ForceOff reset;
  const fs::path ro = dir.path / "page.html";
  make_file(ro, "old", 0444);
  std::string error;
  EXPECT_FALSE(write_output(ro, "new", error));
  EXPECT_EQ(error, ro.string() + ": the file is read-only (--force replaces it)");
  EXPECT_EQ(file_text(ro), "old");
  set_force(true);
  ASSERT_TRUE(write_output(ro, "new", error)) << error;
  EXPECT_EQ(file_text(ro), "new");
  EXPECT_EQ(mode_of(ro), 0444u);
  // A writable file keeps its mode too.
  const fs::path own = dir.path / "own.html";
  make_file(own, "old", 0600);
  // Force goes off again here, as a writable file has to be replaced without it.
  set_force(false);
  ASSERT_TRUE(write_output(own, "new", error)) << error;
  EXPECT_EQ(mode_of(own), 0600u);
  EXPECT_EQ(dir.names(dir.path), (std::vector<std::string>{"own.html", "page.html"}));
}

TEST(Output, ALinkIsWrittenThroughToItsTargetInTheTargetsFolder) {
  TempDir dir;
  fs::create_directory(dir.path / "pages");
  const fs::path target = dir.path / "pages" / "page.html";
  make_file(target, "old", 0644);
  // A relative link target is resolved from the link's own folder, not from the working directory.
  fs::create_symlink("pages/page.html", dir.path / "link.html");
  fs::create_symlink("link.html", dir.path / "link2.html");  // a link to a link
  fs::create_symlink("pages/new.html", dir.path / "dangling.html");
  std::string error;
  ASSERT_TRUE(write_output(dir.path / "link2.html", "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.html"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "link2.html"));
  EXPECT_EQ(file_text(target), "new");
  ASSERT_TRUE(write_output(dir.path / "dangling.html", "made", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.html"));
  EXPECT_EQ(file_text(dir.path / "pages" / "new.html"), "made");
  EXPECT_EQ(dir.names(dir.path / "pages"), (std::vector<std::string>{"new.html", "page.html"}));
  // A read-only target is refused through its link.
  ::chmod(target.c_str(), 0444);
  EXPECT_FALSE(write_output(dir.path / "link.html", "again", error));
  EXPECT_EQ(file_text(target), "new");
  // A link to itself never resolves, so an error is expected in place of an endless walk.
  fs::create_symlink("loop.html", dir.path / "loop.html");
  EXPECT_FALSE(write_output(dir.path / "loop.html", "x", error));
  EXPECT_NE(error.find("cannot follow"), std::string::npos) << error;
}

TEST(Output, FifosAndCharacterDevicesAreWrittenDirectly) {
  TempDir dir;
  const fs::path fifo = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO blocks until the other end is open too, so reading and writing need separate
  // threads. The main thread looks at read only after join.
  std::thread reader([&] { read = file_text(fifo); });
  std::string error;
  EXPECT_TRUE(write_output(fifo, "through the pipe", error)) << error;
  reader.join();
  EXPECT_EQ(read, "through the pipe");
  EXPECT_EQ(dir.names(dir.path), std::vector<std::string>{"pipe"});
  EXPECT_TRUE(write_output("/dev/null", "nothing", error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(write_output(dir.path, "x", error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessera::cli

namespace tessera::cli {
namespace {

TEST(Output, AMissingFolderIsNamedAsSuch) {
  TempDir dir;
  make_file(dir.path / "file", "x", 0644);
  // The message for this link has to name the folder of its target, gone, and not the link's own
  // folder, which exists.
  fs::create_symlink(dir.path / "gone" / "page.html", dir.path / "dangling");
  const std::string d = dir.path.string();
  struct Case {
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {dir.path / "missing" / "page.html", d + "/missing/page.html: output folder " + d + "/missing does not exist"},
      {dir.path / "a" / "b" / "page.html", d + "/a/b/page.html: output folder " + d + "/a/b does not exist"},
      {dir.path / "file" / "page.html", d + "/file/page.html: output folder " + d + "/file is not a folder"},
      {dir.path / "dangling", d + "/dangling: output folder " + d + "/gone does not exist"},
  };
  // Both functions are held to the same full message, so their wording cannot drift apart.
  for (const Case& c : cases) {
    std::string error, checked;
    EXPECT_FALSE(write_output(c.path, "page", error)) << c.path;
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(check_output_folder(c.path, checked)) << c.path;
    EXPECT_EQ(checked, c.message);
  }
  EXPECT_EQ(dir.names(dir.path), (std::vector<std::string>{"dangling", "file"})) << "nothing made";
  std::string error;
  EXPECT_TRUE(check_output_folder(dir.path / "new.html", error)) << error;
  EXPECT_TRUE(check_output_folder("-", error)) << error;
  // A bare name has an empty parent path, which must not be taken for a missing folder.
  EXPECT_TRUE(check_output_folder("relative.html", error)) << error;
}

}  // namespace
}  // namespace tessera::cli
