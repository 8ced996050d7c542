// Files for the tool's tests: a temporary folder, whole-file reads, runs of
// the tool, pictures from a colour function and small BMP files built byte by
// byte. Header only; runs of the tool need TESSERA_CLI, the tool's path.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/picture_io.hpp"
#include "host/pixels.hpp"

namespace tessera::test {

// A folder made under /tmp for one test, removed with all it holds after.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/tessera-test-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The bytes of a file, or nothing when it cannot be read.
inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef TESSERA_CLI
struct ToolRun {
  int exit_code;
  std::string err;
};

// Runs the tool with a shell command line after its name; its standard error
// goes through a file in dir.
inline ToolRun run_tool(const std::string& args, const std::filesystem::path& dir) {
  const std::filesystem::path err = dir / "stderr.txt";
  const int status = std::system((std::string(TESSERA_CLI) + " " + args + " 2>" + err.string()).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(err)};
}
#endif

// A picture from a colour function of (x, y), y counted from the top.
inline io::Picture picture_from(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
  io::Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(width)) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      put_pixel_rgb(p.pixels.data() + (height - 1 - y) * row_stride(width) + 3 * x, colour(x, y));
  return p;
}

inline void put_le16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put_le16(b, v);
  put_le16(b, v >> 16);
}

// A one-row 16- or 32-bit BMP of the pixels (0xAARRGGBB, alpha in the high
// byte; at 16 bits four bits a channel, A-R-G-B). masks are red, green, blue
// and alpha: after a 40-byte header the first three with BI_BITFIELDS and all
// four with BI_ALPHABITFIELDS, in a longer header at offset 40.
inline std::vector<std::uint8_t> one_row_bmp(std::uint32_t header_bytes, std::uint32_t compression, int bits,
                                             const std::vector<std::uint32_t>& argb,
                                             const std::vector<std::uint32_t>& masks) {
  std::vector<std::uint8_t> rows;
  for (const std::uint32_t c : argb) {
    if (bits == 32) {
      put_le32(rows, c);
    } else {
      std::uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v |= (c >> (8 * k + 4) & 0xF) << (4 * k);
      put_le16(rows, v);
    }
  }
  while (rows.size() % 4 != 0) rows.push_back(0);
  const std::size_t after_header = header_bytes > 40 ? 0 : compression == 6 ? 16 : compression == 3 ? 12 : 0;
  const auto rows_at = static_cast<std::uint32_t>(14 + header_bytes + after_header);
  std::vector<std::uint8_t> b = {'B', 'M'};
  put_le32(b, rows_at + static_cast<std::uint32_t>(rows.size()));
  put_le32(b, 0);
  put_le32(b, rows_at);
  put_le32(b, header_bytes);
  put_le32(b, static_cast<std::uint32_t>(argb.size()));
  put_le32(b, 1);
  put_le16(b, 1);
  put_le16(b, static_cast<std::uint32_t>(bits));
  for (std::uint32_t x : {compression, static_cast<std::uint32_t>(rows.size()), 2835u, 2835u, 0u, 0u}) put_le32(b, x);
  for (std::size_t i = 0; i < masks.size() && b.size() < rows_at; ++i) put_le32(b, masks[i]);
  b.resize(rows_at, 0);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

}  // namespace tessera::test
