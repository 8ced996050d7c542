/*
 * Builds test inputs on a Runtime, copies its state for comparison and drives calls under failing
 * allocations. The Fixture methods that add screens or variables note the id or name in the
 * fixture's lists before passing it to the runtime, and its snapshot walks those lists. Anything
 * made directly on rt is therefore left out unless its id or name is already listed. Generated
 * arguments go through the same methods, so a snapshot covers their variables too.
 */
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/alloc.hpp"

namespace tessera::test {

// The screen must already exist, since its record is dereferenced unchecked. The palette is drawn
// first and may repeat a colour, so `colours` is an upper bound. Pixels then follow row by row,
// which makes the picture depend on the generator's state and the screen size.
void random_picture(Runtime& rt, int id, Prng& rng, int colours) {
  const ScreenRecord* s = rt.screen(id);
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < colours; ++i) palette.push_back(rng.below(1u << 24));
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x)
      rt.set_pixel(id, x, y,
                   colours > 0 ? palette[rng.below(static_cast<std::uint32_t>(colours))] : rng.below(1u << 24));
}

// The first row sets the width, so no later row may be shorter. {{1, 2, 3}, {4, 5, 6}} gives h =
// 2, w = 3 and the order 1, 4, 2, 5, 3, 6.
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

Fixture::Fixture(int w, int h) {
  add_screen(0, w, h);
  add_screen(3, w, h);
  rt.set_active(0);
}

// The qualified call is needed because the member hides the free function of the same name.
Snapshot Fixture::snapshot() {
  Snapshot s = test::snapshot(rt, screens, variables);
  for (int id : screens) s.colours.push_back(rt.screen(id)->current_color);
  return s;
}

ScreenRecord& Fixture::add_screen(int id, int w, int h, std::uint32_t fill) {
  // Listing an id once keeps a screen that is added again from appearing twice in the snapshot.
  if (std::find(screens.begin(), screens.end(), id) == screens.end()) screens.push_back(id);
  return rt.add_screen(id, w, h, fill);
}

void Fixture::int_array(const std::string& name, std::vector<std::int32_t> values) {
  if (std::find(variables.begin(), variables.end(), name) == variables.end()) variables.push_back(name);
  rt.int_array(name, std::move(values));
}

void Fixture::text(const std::string& name, std::size_t capacity, std::string_view initial) {
  if (std::find(variables.begin(), variables.end(), name) == variables.end()) variables.push_back(name);
  rt.text(name, capacity, initial);
}

std::int32_t Fixture::call(std::string_view command, const std::vector<std::int64_t>& values) {
  std::vector<Arg> args;
  // kOmit lies outside the 32-bit range, so it cannot collide with a real argument.
  for (std::int64_t v : values) args.push_back(v == kOmit ? Arg::omit() : Arg::val(static_cast<std::int32_t>(v)));
  return rt.call(command, args);
}

// The multiplication copies the level into three bytes: 0x80 becomes 0x808080. Levels must stay
// within 0 to 255, as 256 would carry into the next byte.
void Fixture::gray_levels(int id, const std::vector<std::vector<int>>& rows) {
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      rt.set_pixel(id, static_cast<int>(x), static_cast<int>(y), static_cast<std::uint32_t>(rows[y][x]) * 0x010101u);
}

std::vector<std::string> Fixture::marks(int id, std::uint32_t dark, std::uint32_t light) {
  const ScreenRecord& s = *rt.screen(id);
  std::vector<std::string> rows;
  for (int y = 0; y < s.height; ++y) {
    std::string row;
    for (int x = 0; x < s.width; ++x) {
      const std::uint32_t c = rt.pixel(id, x, y);
      row += c == (dark & 0xFFFFFF) ? '#' : c == (light & 0xFFFFFF) ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

namespace {

// An integer for a parameter or a field of role r.
std::int32_t value_for_role(Role r, std::int32_t fallback, int side) {
  switch (r) {
    case Role::SourceScreen:
    case Role::SourceNotActive:
    case Role::Screen: return 3;
    case Role::AbortScreen: return -1;
    case Role::Progress: return 0;
    case Role::Size: return side;
    case Role::Count: return 1;
    default: return fallback;
  }
}

}  // namespace

std::vector<Arg> args_from_rows(Fixture& f, std::span<const ParamDesc> rows, int side, std::size_t room) {
  std::vector<Arg> args;
  for (const ParamDesc& p : rows) {
    switch (p.fetch) {
      case Fetch::Variable: {
        // The name carries the parameter's position, so a variable in third place is "v2" and
        // names within one list cannot clash.
        const std::string name = 'v' + std::to_string(args.size());
        std::vector<std::int32_t> values(room, 0);
        if (p.role == Role::ParamArray) {
          values.assign(p.fields.size(), 0);
          for (std::size_t k = 0; k < p.fields.size(); ++k) values[k] = value_for_role(p.fields[k].role, 0, side);
        }
        f.int_array(name, std::move(values));
        args.push_back(Arg::var(name));
        break;
      }
      case Fetch::Int: args.push_back(Arg::val(value_for_role(p.role, 0, side))); break;
      case Fetch::IntOr: {
        // A value equal to the default is left out: a Count with default 1 is omitted, one with
        // default 0 is passed as 1.
        const std::int32_t v = value_for_role(p.role, p.fallback, side);
        args.push_back(v == p.fallback ? Arg::omit() : Arg::val(v));
        break;
      }
      case Fetch::String: args.push_back(Arg::str("")); break;
    }
  }
  return args;
}

// With three allocations, attempts 1 to 3 fire, attempt 4 does not, and 3 is returned. An attempt
// must release its working blocks before returning, because the count is compared straight
// afterwards. The limit ends the loop if the failure keeps firing.
long allocation_failure_loop(const std::function<bool(long n)>& attempt, const std::string& what) {
  constexpr long kLimit = 100000;
  for (long n = 1; n < kLimit; ++n) {
    const long live = live_work_blocks();
    const bool fired = attempt(n);
    EXPECT_EQ(live_work_blocks(), live) << what << ", allocation " << n << " failing";
    if (!fired) return n - 1;
  }
  ADD_FAILURE() << what << ": more than " << kLimit << " allocations";
  return kLimit;
}

}  // namespace tessera::test
