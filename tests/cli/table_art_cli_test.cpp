// The tool as a user runs it: table art from PNG, JPEG and BMP files, clean
// refusals, and the filter chain's argument handling.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/filter.hpp"
#include "cli/picture_io.hpp"
#include "support/jpeg_fixture.hpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int exit_code;
  std::string err;
};

// Runs the tool with a shell command line after its name.
ToolRun run_tool(const std::string& args, const fs::path& dir) {
  const fs::path err = dir / "stderr.txt";
  const std::string command = std::string(TESSERA_CLI) + " " + args + " 2>" + err.string();
  const int status = std::system(command.c_str());
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/tessera-cli-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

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
        "table-art " + (dir.path / name).string() + " --cell 3 -o " + (dir.path / "out.html").string(), dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string page = read_file(dir.path / "out.html");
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
  ToolRun r =
      run_tool("table-art " + (dir.path / "in.jpg").string() + " -o " + (dir.path / "a.html").string(), dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(dir.path / "a.html").find("<col span=16 width=1>"), std::string::npos);

  r = run_tool("table-art -o " + (dir.path / "s.html").string(), dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(dir.path / "s.html").find("<col span=96 width=1>"), std::string::npos);
  EXPECT_NE(r.err.find("96 x 64"), std::string::npos) << r.err;
}

TEST(TableArtCli, BadFilesAreRefusedWithNoOutput) {
  TempDir dir;
  std::ofstream(dir.path / "empty.png").close();
  std::ofstream(dir.path / "text.png") << "not a picture at all";
  std::string error;
  ASSERT_TRUE(io::write_picture(dir.path / "good.png", two_by_two(), error));
  const std::string good = read_file(dir.path / "good.png");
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

TEST(TableArtCli, ListAndHelpComeFromTheCommandTable) {
  TempDir dir;
  const fs::path out = dir.path / "list.txt";
  ToolRun r = run_tool("list >" + out.string(), dir.path);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(read_file(out).find("Convert_TableArt_Direct"), std::string::npos);
  r = run_tool("help Convert_TableArt_Direct >" + out.string(), dir.path);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(read_file(out).find("1. params (variable, required)"), std::string::npos);
  r = run_tool("help No_Such_Command", dir.path);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("No_Such_Command"), std::string::npos);
}

}  // namespace
}  // namespace tessera
