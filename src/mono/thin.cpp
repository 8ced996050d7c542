// Two-tone thinning kernel and its command front.
#include "mono/thin.hpp"

#include <bit>
#include <cstddef>
#include <cstring>

#include "host/alloc.hpp"
#include "host/screen.hpp"
#include "mono/threshold.hpp"

namespace tessera::mono {
namespace {

// Neighbour k = 0..7 at (kDx[k], kDy[k]), dy = -1 the previous memory row.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

struct Plane {
  std::uint8_t* data;
  int width, height;

  bool exists(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t& at(int x, int y) const { return data[static_cast<std::ptrdiff_t>(y) * width + x]; }
};

// Whether an existing neighbour of (x, y) holds value.
bool has_neighbour(const Plane& p, int x, int y, std::uint8_t value) {
  if (x > 0 && y > 0 && x < p.width - 1 && y < p.height - 1) {
    const std::ptrdiff_t w = p.width;
    const std::uint8_t* c = &p.at(x, y);
    return c[1] == value || c[-w + 1] == value || c[-w] == value || c[-w - 1] == value || c[-1] == value ||
           c[w - 1] == value || c[w] == value || c[w + 1] == value;
  }
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k], ny = y + kDy[k];
    if (p.exists(nx, ny) && p.at(nx, ny) == value) return true;
  }
  return false;
}

// A pixel of class `from` with no neighbour of its class turns `to`; one
// in-place scan in memory order.
void drop_isolated(const Plane& p, std::uint8_t from, std::uint8_t to) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) == from && !has_neighbour(p, x, y, from)) p.at(x, y) = to;
}

// repeat times: copy the plane, then every pixel of class `from` with a
// neighbour of class `to` in the copy turns `to`. A repetition that changes
// nothing leaves the plane as every later one would, so the loop ends there
// (a huge repeat count costs no more than the spreading it does).
void spread(const Plane& p, std::uint8_t from, std::uint8_t to, std::int32_t repeat, std::uint8_t* copy) {
  const Plane c{copy, p.width, p.height};
  const std::size_t size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  for (std::int32_t r = 0; r < repeat; ++r) {
    std::memcpy(copy, p.data, size);
    bool changed = false;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (c.at(x, y) == from && has_neighbour(c, x, y, to)) {
          p.at(x, y) = to;
          changed = true;
        }
    if (!changed) break;
  }
}

int connectivity(const int (&a)[9]) {
  int c = 0;
  for (int k = 0; k < 8; k += 2)
    if (a[k] == 0 && (a[k + 1] == 1 || a[k + 2] == 1)) ++c;
  return c;
}

// Whether object pixel x of row may be removed in pass l (below and above:
// the rows dy = -1 and dy = 1, null outside the picture).
bool removable(const std::uint8_t* row, const std::uint8_t* below, const std::uint8_t* above, int x, int width,
               std::uint8_t l) {
  const bool left = x > 0, right = x < width - 1;
  // Neighbour k's value, -1 where it does not exist.
  const int value[8] = {
      right ? row[x + 1] : -1, right && below ? below[x + 1] : -1,
      below ? below[x] : -1,   left && below ? below[x - 1] : -1,
      left ? row[x - 1] : -1,  left && above ? above[x - 1] : -1,
      above ? above[x] : -1,   right && above ? above[x + 1] : -1,
  };
  int a[9];
  int set = 0, remaining = 0;
  for (int k = 0; k < 8; ++k) {
    a[k] = value[k] == kObject || value[k] == l;
    set += a[k];
    remaining += value[k] == kObject;
  }
  a[8] = a[0];
  if (a[0] + a[2] + a[4] + a[6] >= 4 || set <= 1 || remaining == 0 || connectivity(a) != 1) return false;
  if (value[2] == l) {
    int t[9];
    std::memcpy(t, a, sizeof t);
    t[2] = 0;
    if (connectivity(t) != 1) return false;
  }
  if (value[4] == l) {
    int t[9];
    std::memcpy(t, a, sizeof t);
    t[4] = 0;
    if (connectivity(t) != 1) return false;
  }
  return true;
}

// Eight pixels as one word, pixel i in byte i (bits 8i..8i+7).
std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// 0x80 in every byte of v that is 0, 0 in the others (no carry between bytes).
std::uint64_t zero_bytes(std::uint64_t v) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// One thinning pass with label `label`; returns the pixels removed.
//
// Only border pixels can go: an object pixel whose four edge neighbours all
// hold 255 or the label fails the first condition. Whether a neighbour holds
// 255 or the label does not change during the pass (a removal turns 255 into
// the label), so the border pixels among eight columns can be found at once
// before any of them is visited; they are still visited in memory order.
long thin_pass(const Plane& p, int label) {
  const std::uint8_t l = static_cast<std::uint8_t>(label);
  const int width = p.width;
  const std::uint64_t labels = 0x0101010101010101ull * l;
  long removed = 0;
  auto visit = [&](std::uint8_t* row, const std::uint8_t* below, const std::uint8_t* above, int x) {
    if (row[x] == kObject && removable(row, below, above, x, width, l)) {
      row[x] = l;
      ++removed;
    }
  };
  auto kept = [labels](std::uint64_t v) { return zero_bytes(~v) | zero_bytes(v ^ labels); };
  constexpr bool kWords = std::endian::native == std::endian::little;
  for (int y = 0; y < p.height; ++y) {
    std::uint8_t* row = &p.at(0, y);
    const std::uint8_t* below = y > 0 ? row - width : nullptr;
    const std::uint8_t* above = y < p.height - 1 ? row + width : nullptr;
    int x = 0;
    if (kWords && below != nullptr && above != nullptr) {
      // Interior columns 1..width - 2, eight at a time; the neighbours of the
      // last word's pixels end at column width - 1.
      visit(row, below, above, x++);
      for (; x + 8 <= width - 1; x += 8) {
        const std::uint64_t inside =
            kept(load8(row + x - 1)) & kept(load8(row + x + 1)) & kept(load8(below + x)) & kept(load8(above + x));
        std::uint64_t border = zero_bytes(~load8(row + x)) & ~inside;
        while (border != 0) {
          const int i = std::countr_zero(border) / 8;
          border &= border - 1;
          if (removable(row, below, above, x + i, width, l)) {
            row[x + i] = l;
            ++removed;
          }
        }
      }
    }
    for (; x < width; ++x) visit(row, below, above, x);
  }
  return removed;
}

}  // namespace

bool cleanup_uses_copy(std::int32_t operation) {
  switch (operation) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: return true;
    default: return false;
  }
}

void clean_up(std::uint8_t* plane, int width, int height, std::int32_t operation, std::int32_t repeat,
              std::uint8_t dark, std::uint8_t* copy) {
  const Plane p{plane, width, height};
  const std::uint8_t light = dark == kObject ? kBackground : kObject;
  auto drop_dark = [&] { drop_isolated(p, dark, light); };
  auto drop_light = [&] { drop_isolated(p, light, dark); };
  auto grow_dark = [&] { spread(p, light, dark, repeat, copy); };
  auto shrink_dark = [&] { spread(p, dark, light, repeat, copy); };
  switch (operation) {
    case 1: drop_dark(); break;
    case 2: drop_light(); break;
    case 3: grow_dark(); break;
    case 4: shrink_dark(); break;
    case 5:
      drop_dark();
      drop_light();
      break;
    case 6:
      grow_dark();
      shrink_dark();
      break;
    case 7:
      drop_dark();
      grow_dark();
      break;
    case 8:
      drop_light();
      shrink_dark();
      break;
    case 9:
      shrink_dark();
      drop_dark();
      break;
    case 10:
      drop_dark();
      grow_dark();
      shrink_dark();
      drop_dark();
      break;
    default: break;
  }
}

int thin_plane(std::uint8_t* plane, int width, int height, std::int32_t control, RowHook before_pass) {
  if (control <= 0) return 0;
  const Plane p{plane, width, height};
  int label = 1;
  for (;; ++label) {
    before_pass();
    if (thin_pass(p, label) == 0) break;
    if (control >= 2 && label >= control - 1) break;
    if (label >= kLastThinningPass) break;
  }
  return label;
}

void paint_classes(const std::uint8_t* plane, std::int32_t style, const Ramp& ramp, PixelView dst) {
  const std::ptrdiff_t w = dst.width;
  for (int y = 0; y < dst.height; ++y) {
    const std::uint8_t* v = plane + y * w;
    std::uint8_t* p = dst.row(y);
    for (int x = 0; x < dst.width; ++x, p += 3) {
      switch (style) {
        case 1:
          if (v[x] != kObject) paint(ramp, 0, p);
          break;
        case 2: paint(ramp, 255 - v[x], p); break;
        case 3:
          if (v[x] < kObject) paint(ramp, v[x], p);
          break;
        default:
          if (v[x] == kObject) paint(ramp, 0, p);
          break;
      }
    }
  }
}

void two_tone_thin(ConstPixelView src, PixelView dst, const ThinSettings& s, const Ramp& ramp, std::uint8_t* plane,
                   std::uint8_t* raw, std::uint8_t* smoothed, std::uint8_t* copy, RowHook before_pass) {
  const int width = dst.width, height = dst.height;
  read_gray_plane(src, s.mode, plane);
  const BlockGrid grid = block_grid(width, height, s.blocks);
  const std::uint8_t* table = block_thresholds(plane, grid, raw, smoothed);
  const std::uint8_t dark = dark_is_object(s.style) ? kObject : kBackground;
  const std::uint8_t light = dark == kObject ? kBackground : kObject;
  const std::ptrdiff_t w = width;
  for (int j = 0; j < grid.n; ++j) {
    const std::uint8_t* thresholds = table + static_cast<std::ptrdiff_t>(j) * grid.n;
    for (int y = grid.y_begin(j); y < grid.y_end(j); ++y) {
      std::uint8_t* row = plane + y * w;
      for (int i = 0; i < grid.n; ++i) {
        const int t = thresholds[i];
        for (int x = grid.x_begin(i); x < grid.x_end(i); ++x) row[x] = row[x] < t ? dark : light;
      }
    }
  }
  clean_up(plane, width, height, s.cleanup, s.repeat, dark, copy);
  thin_plane(plane, width, height, s.thinning, before_pass);
  paint_classes(plane, s.style, ramp, dst);
}

}  // namespace tessera::mono

namespace tessera {

std::int32_t Mono_TwoTone_Thin(HostInfo* host) {
  const auto a = fetch_params<kMonoTwoToneThinParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  mono::ThinSettings s;
  s.mode = mono::gray_mode(a.i<"mode">());
  s.blocks = mono::clamp_block_count(a.i<"blocks">(), dst.width, dst.height);
  s.cleanup = a.i<"cleanup">();
  s.repeat = a.i<"repeat">();
  s.thinning = a.i<"thin">();
  s.style = a.i<"style">();
  {
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    const std::size_t cells = static_cast<std::size_t>(s.blocks) * static_cast<std::size_t>(s.blocks);
    WorkBlock<std::uint8_t> plane = work_alloc<std::uint8_t>(pixels);
    if (!plane) return kNoMemory;
    WorkBlock<std::uint8_t> raw = work_alloc<std::uint8_t>(cells);
    if (!raw) return kNoMemory;
    WorkBlock<std::uint8_t> smoothed = work_alloc<std::uint8_t>(cells);
    if (!smoothed) return kNoMemory;
    // The copy for growing and shrinking is taken once, here, before anything
    // is written, and serves every repetition of every such step.
    WorkBlock<std::uint8_t> copy;
    if (mono::cleanup_uses_copy(s.cleanup) && s.repeat >= 1) {
      copy = work_alloc<std::uint8_t>(pixels);
      if (!copy) return kNoMemory;
    }
    const mono::Ramp ramp =
        mono::make_ramp(static_cast<std::uint32_t>(a.i<"light">()), static_cast<std::uint32_t>(a.i<"dark">()));
    // The fill comes before the read: a source that is the active screen is
    // read blank and gives a uniform picture.
    Screen_Clear(*f.target, static_cast<std::uint32_t>(a.i<"light">()));
    struct Yield {
      static bool before_pass(void*) {
        yield_row();
        return false;
      }
    };
    mono::two_tone_thin(as_const(f.src()), dst, s, ramp, plane.data(), raw.data(), smoothed.data(), copy.data(),
                        RowHook{&Yield::before_pass, nullptr});
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
