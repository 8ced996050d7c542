// The reference pictures of the drawing platform (tests/platform/reference/):
// the rows of cases.tsv and the pictures, read alike by the portable layer's
// test and by the Windows run.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessera::test {

// One row of cases.tsv; colours are COLORREF values, "-" marks an unused one.
struct ReferenceCase {
  std::string name, primitive;
  int width = 0, height = 0;
  std::string pen_style, pen_width, pen_color, brush_style, brush_hatch, brush_color;
  int fill_mode = 1, bk_mode = 1;
  std::uint32_t bk_color = 0, text_color = 0;
  std::vector<std::vector<std::int32_t>> groups;  // one call's coordinates each
};

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

inline std::uint32_t hex(const std::string& s) { return static_cast<std::uint32_t>(std::stoul(s, nullptr, 16)); }

// The rows of a cases.tsv file, its header line skipped.
inline std::vector<ReferenceCase> read_reference_cases(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<ReferenceCase> cases;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() < 15) continue;
    ReferenceCase c;
    c.name = f[0];
    c.primitive = f[1];
    c.width = std::stoi(f[2]);
    c.height = std::stoi(f[3]);
    c.pen_style = f[4];
    c.pen_width = f[5];
    c.pen_color = f[6];
    c.brush_style = f[7];
    c.brush_hatch = f[8];
    c.brush_color = f[9];
    c.fill_mode = std::stoi(f[10]);
    c.bk_mode = std::stoi(f[11]);
    c.bk_color = hex(f[12]);
    c.text_color = hex(f[13]);
    for (const std::string& g : split(f[14], ';')) {
      std::vector<std::int32_t> values;
      for (const std::string& v : split(g, ',')) values.push_back(std::stoi(v));
      c.groups.push_back(values);
    }
    cases.push_back(c);
  }
  return cases;
}

// A binary PPM as colour values (0xRRGGBB), top row first; empty when the
// file cannot be read.
inline std::vector<std::uint32_t> read_ppm(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || w <= 0 || h <= 0) return {};
  in.get();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  for (auto& px : out) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return {};
    px = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return out;
}

}  // namespace tessera::test
