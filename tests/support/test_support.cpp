#include "support/test_support.hpp"

#include <algorithm>

namespace tessera::test {

void random_picture(Runtime& rt, int id, Prng& rng, int colours) {
  const ScreenRecord* s = rt.screen(id);
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < colours; ++i) palette.push_back(rng.below(1u << 24));
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x)
      rt.set_pixel(id, x, y,
                   colours > 0 ? palette[rng.below(static_cast<std::uint32_t>(colours))] : rng.below(1u << 24));
}

std::vector<std::int32_t> from_rows(const std::vector<std::vector<std::int32_t>>& rows) {
  const std::size_t h = rows.size(), w = rows.empty() ? 0 : rows[0].size();
  std::vector<std::int32_t> m(w * h);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) m[x * h + y] = rows[y][x];
  return m;
}

void unterminated_text(Runtime& rt, const std::string& name, std::size_t n) {
  rt.text(name, n);
  auto b = rt.bytes(name);
  std::fill(b.begin(), b.end(), 'x');
}

Snapshot snapshot(Runtime& rt, const std::vector<int>& screens, const std::vector<std::string>& variables) {
  Snapshot s;
  for (int id : screens) {
    auto b = rt.buffer(id);
    s.screens.emplace_back(b.begin(), b.end());
  }
  for (const auto& name : variables) {
    auto b = rt.bytes(name);
    s.variables.emplace_back(b.begin(), b.end());
  }
  return s;
}

}  // namespace tessera::test
