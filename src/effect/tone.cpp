/*
 * Recolours pictures in two independent ways. The first command turns its parameters into a colour
 * box, a class of dominant channels and three lookup curves, then decides for each pixel alone
 * whether it keeps its colour or becomes a curved gray. The second replaces each pixel by a
 * neighbour whose luminance is the most frequent in a disc around it, using a luminance plane
 * filled first and a histogram that must be empty again before the next pixel. The order of the
 * disc table matters there, because it settles ties and smaller discs are prefixes of larger ones.
 */
#include "effect/tone.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "effect/common.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/row_steps.hpp"

namespace tessera::effect {

// The disc offsets by ring, as listed.
const DiscOffset kDisc[kDiscOffsets] = {
    // ring 0: entry 1
    {0, 0},
    // ring 1: entries 2..9
    {1, 0},
    {0, 1},
    {-1, 0},
    {0, -1},
    {1, 1},
    {-1, 1},
    {-1, -1},
    {1, -1},
    // ring 2: entries 10..21
    {2, -1},
    {2, 0},
    {2, 1},
    {1, 2},
    {0, 2},
    {-1, 2},
    {-2, 1},
    {-2, 0},
    {-2, -1},
    {-1, -2},
    {0, -2},
    {1, -2},
    // ring 3: entries 22..37
    {2, -2},
    {3, -1},
    {3, 0},
    {3, 1},
    {2, 2},
    {1, 3},
    {0, 3},
    {-1, 3},
    {-2, 2},
    {-3, 1},
    {-3, 0},
    {-3, -1},
    {-2, -2},
    {-1, -3},
    {0, -3},
    {1, -3},
    // ring 4: entries 38..69
    {2, -3},
    {3, -2},
    {4, -1},
    {4, 0},
    {4, 1},
    {3, 2},
    {2, 3},
    {1, 4},
    {0, 4},
    {-1, 4},
    {-2, 3},
    {-3, 2},
    {-4, 1},
    {-4, 0},
    {-4, -1},
    {-3, -2},
    {-2, -3},
    {-1, -4},
    {0, -4},
    {1, -4},
    {2, -4},
    {3, -3},
    {4, -2},
    {4, 2},
    {3, 3},
    {2, 4},
    {-2, 4},
    {-3, 3},
    {-4, 2},
    {-4, -2},
    {-3, -3},
    {-2, -4},
    // ring 5: entries 70..97
    {3, -4},
    {4, -3},
    {5, -2},
    {5, -1},
    {5, 0},
    {5, 1},
    {5, 2},
    {4, 3},
    {3, 4},
    {2, 5},
    {1, 5},
    {0, 5},
    {-1, 5},
    {-2, 5},
    {-3, 4},
    {-4, 3},
    {-5, 2},
    {-5, 1},
    {-5, 0},
    {-5, -1},
    {-5, -2},
    {-4, -3},
    {-3, -4},
    {-2, -5},
    {-1, -5},
    {0, -5},
    {1, -5},
    {2, -5},
    // ring 6: entries 98..137
    {3, -5},
    {4, -4},
    {5, -3},
    {6, -2},
    {6, -1},
    {6, 0},
    {6, 1},
    {6, 2},
    {5, 3},
    {4, 4},
    {3, 5},
    {2, 6},
    {1, 6},
    {0, 6},
    {-1, 6},
    {-2, 6},
    {-3, 5},
    {-4, 4},
    {-5, 3},
    {-6, 2},
    {-6, 1},
    {-6, 0},
    {-6, -1},
    {-6, -2},
    {-5, -3},
    {-4, -4},
    {-3, -5},
    {-2, -6},
    {-1, -6},
    {0, -6},
    {1, -6},
    {2, -6},
    {4, -5},
    {5, -4},
    {5, 4},
    {4, 5},
    {-4, 5},
    {-5, 4},
    {-5, -4},
    {-4, -5},
    // ring 7: entries 138..177
    {3, -6},
    {4, -6},
    {5, -5},
    {6, -4},
    {6, -3},
    {7, -2},
    {7, -1},
    {7, 0},
    {7, 1},
    {7, 2},
    {6, 3},
    {6, 4},
    {5, 5},
    {4, 6},
    {3, 6},
    {2, 7},
    {1, 7},
    {0, 7},
    {-1, 7},
    {-2, 7},
    {-3, 6},
    {-4, 6},
    {-5, 5},
    {-6, 4},
    {-6, 3},
    {-7, 2},
    {-7, 1},
    {-7, 0},
    {-7, -1},
    {-7, -2},
    {-6, -3},
    {-6, -4},
    {-5, -5},
    {-4, -6},
    {-3, -6},
    {-2, -7},
    {-1, -7},
    {0, -7},
    {1, -7},
    {2, -7},
    // ring 8: entries 178..221
    {3, -7},
    {4, -7},
    {5, -6},
    {6, -5},
    {7, -4},
    {7, -3},
    {8, -2},
    {8, -1},
    {8, 0},
    {8, 1},
    {8, 2},
    {7, 3},
    {7, 4},
    {6, 5},
    {5, 6},
    {4, 7},
    {3, 7},
    {2, 8},
    {1, 8},
    {0, 8},
    {-1, 8},
    {-2, 8},
    {-3, 7},
    {-4, 7},
    {-5, 6},
    {-6, 5},
    {-7, 4},
    {-7, 3},
    {-8, 2},
    {-8, 1},
    {-8, 0},
    {-8, -1},
    {-8, -2},
    {-7, -3},
    {-7, -4},
    {-6, -5},
    {-5, -6},
    {-4, -7},
    {-3, -7},
    {-2, -8},
    {-1, -8},
    {0, -8},
    {1, -8},
    {2, -8},
};

// Each count ends on a ring boundary of kDisc, so a selector takes whole rings: 2 gives 37
// entries, rings 0 to 3. Selector 0 and values outside the table share the 9-entry disc.
int disc_entries(std::int32_t selector) {
  static constexpr int kEntries[8] = {9, 21, 37, 69, 97, 137, 177, 221};
  return selector >= 1 && selector <= 7 ? kEntries[selector] : 9;
}

// Classes 1 to 3 have one strictly largest channel, 4 to 6 two equal channels above the third. The
// cases exclude each other, and 0 remains only when all three are equal. (200, 200, 50) gives 6.
int dominance_class(std::int32_t r, std::int32_t g, std::int32_t b) {
  if (r > g && r > b) return 1;
  if (g > r && g > b) return 2;
  if (b > r && b > g) return 3;
  if (g == b && g > r) return 4;
  if (r == b && r > g) return 5;
  if (r == g && r > b) return 6;
  return 0;
}

// Classes 4 to 6 are looser here than in dominance_class: both named channels must exceed the
// third but need not be equal. Red 10, green 200, blue 150 matches class 4, although
// dominance_class would return 2 for it.
bool matches_class(int cls, int r, int g, int b) {
  switch (cls) {
    case 1: return r > g && r > b;
    case 2: return g > r && g > b;
    case 3: return b > r && b > g;
    case 4: return g > r && b > r;
    case 5: return r > g && b > g;
    case 6: return r > b && g > b;
    // Class 0, from a gray reference, puts no condition on the pixel, so the colour box alone
    // selects.
    default: return true;
  }
}

mono::LevelMap tone_curve(std::int32_t c) {
  mono::LevelMap t{};
  // c is a gamma in thousandths: 1000 gives exponent 1, and larger values brighten the middle
  // levels. With c = 2000 the exponent is 0.5, and level 64 becomes about 128.25 before
  // store_byte.
  const double e = 1 / (c * 0.001);
  for (int v = 0; v < 256; ++v) t[v] = store_byte(255 * std::pow(v * 0.00392156862745098, e) + 0.5);
  return t;
}

void partial_grayscale(ConstPixelView src, PixelView dst, const PartialGray& p) {
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < src.width; ++x, in += 3, out += 3) {
      // Channels lie in memory as blue, green, red, the same order as lo, hi and curve. All three
      // are read before out is written, so the loop also works when src and dst are the same
      // pixels.
      const int b = in[0], g = in[1], r = in[2];
      const bool selected = b >= p.lo[0] && b <= p.hi[0] && g >= p.lo[1] && g <= p.hi[1] && r >= p.lo[2] &&
                            r <= p.hi[2] && matches_class(p.cls, r, g, b);
      // With gray_selected false, selected pixels keep their colour and the rest turn gray; with
      // true it is the reverse.
      if (selected != p.gray_selected) {
        out[0] = static_cast<std::uint8_t>(b);
        out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(r);
      } else {
        // The weights add up to 1024, so the level stays within 0..255 and can index the curves.
        // Red 200, green 100, blue 50 give 127150 >> 10 = 124.
        const int level = (601 * g + 306 * r + 117 * b) >> 10;
        // Each channel has its own curve, so unequal curves tint the gray.
        out[0] = p.curve[0][level];
        out[1] = p.curve[1][level];
        out[2] = p.curve[2][level];
      }
    }
  }
}

void artistic_view(ConstPixelView src, PixelView dst, int entries, std::int32_t level, std::uint8_t* luma,
                   RowHook after_row) {
  const int w = src.width, h = src.height;
  for (int y = 0; y < h; ++y) mono::gray_row(0, src.row(y), w, luma + static_cast<std::ptrdiff_t>(y) * w);
  int reach = 0;
  // The largest coordinate in use bounds the disc by a square: 37 entries reach 3, 69 reach 4.
  // Pixels at least that far from every border need no test per sample.
  for (int e = 0; e < entries; ++e) reach = std::max({reach, std::abs(kDisc[e].dx), std::abs(kDisc[e].dy)});
  // All bins are zero whenever a new pixel starts; the second loop over the disc restores that.
  int bins[256] = {};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inside = x - reach >= 0 && x + reach < w && y - reach >= 0 && y + reach < h;
      int best = 0, chosen = 0;
      for (int e = 0; e < entries; ++e) {
        const int nx = x + kDisc[e].dx, ny = y + kDisc[e].dy;
        if (!inside && (nx < 0 || ny < 0 || nx >= w || ny >= h)) continue;
        const int count = ++bins[luma[static_cast<std::ptrdiff_t>(ny) * w + nx]];
        // The strict comparison lets the level that first reaches the highest count win, and
        // chosen is the entry where it did so. Luminances 5, 9, 9, 5 choose the third entry. Entry
        // 0 is the pixel itself and always counts, so chosen is always a sample inside the
        // picture.
        if (count > best) {
          best = count;
          chosen = e;
        }
      }
      // Clear the bins that were counted.
      for (int e = 0; e < entries; ++e) {
        const int nx = x + kDisc[e].dx, ny = y + kDisc[e].dy;
        // Must skip exactly the samples the counting loop skipped; a bin left non-zero would add
        // to the next pixel's counts.
        if (!inside && (nx < 0 || ny < 0 || nx >= w || ny >= h)) continue;
        bins[luma[static_cast<std::ptrdiff_t>(ny) * w + nx]] = 0;
      }
      // The colour is copied from one source pixel rather than averaged, so before posterising no
      // new colours appear.
      const std::uint8_t* p = src.at(x + kDisc[chosen].dx, y + kDisc[chosen].dy);
      std::uint8_t* out = dst.at(x, y);
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(posterise(p[c], level));
    }
    after_row();
  }
}

}  // namespace tessera::effect

namespace tessera {

std::int32_t Effect_Partial_Grayscale(HostInfo* host) {
  const auto a = fetch_params<kEffectPartialGrayscaleParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  effect::PartialGray p;
  const std::int32_t ref[3] = {a.i<"blue">(), a.i<"green">(), a.i<"red">()};
  const std::int32_t tol[3] = {a.i<"blue_tolerance">(), a.i<"green_tolerance">(), a.i<"red_tolerance">()};
  for (int c = 0; c < 3; ++c) {
    // The sums are formed in 64 bits, so extreme parameters cannot overflow before the clamp.
    // Reference 250 with tolerance 20 gives 230..255.
    p.lo[c] = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{ref[c]} - tol[c], 0, 255));
    p.hi[c] = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{ref[c]} + tol[c], 0, 255));
  }
  // Takes red first, unlike ref, and uses the reference as fetched, not the clamped box.
  p.cls = effect::dominance_class(a.i<"red">(), a.i<"green">(), a.i<"blue">());
  p.gray_selected = a.i<"mode">() != 0;
  // The curves are built once per call, so the pixel loop does table lookups instead of calling
  // pow.
  p.curve[0] = effect::tone_curve(a.i<"blue_curve">());
  p.curve[1] = effect::tone_curve(a.i<"green_curve">());
  p.curve[2] = effect::tone_curve(a.i<"red_curve">());
  effect::partial_grayscale(as_const(f.src()), f.dst(), p);
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Effect_ArtisticView(HostInfo* host) {
  const auto a = fetch_params<kEffectArtisticViewParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  WorkBlock<std::uint8_t> luma =
      work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
  // Leaves before any pixel is written when the luminance plane cannot be had.
  if (!luma) return kNoMemory;
  ProgressSteps steps{handle_from_script(a.i<"progress">())};
  effect::artistic_view(as_const(f.src()), dst, effect::disc_entries(a.i<"size">()), a.i<"posterise">(), luma.data(),
                        steps.hook());
  // No repaint: the window shows the result at the script's next redraw.
  return kDone;
}

}  // namespace tessera
