/*
 * Turns a mode number into a rule with its constants, then tabulates that rule so that reducing a
 * pixel is mostly table lookup. The reduce functions differ in what they add before cutting a
 * value down to a level. The error row helpers hold the error carried between pixels; a Reducer
 * keeps only a pointer to those rows, so they must outlive it.
 */
#include "color/modes.hpp"

#include <algorithm>

namespace tessera::color {
namespace {

constexpr int clamp255(int n) { return std::clamp(n, 0, 255); }

// ((n shifted right by b, arithmetically) shifted left by b) - 1.
constexpr int cut_bits(int n, int b) { return (n >> b) * (1 << b) - 1; }

}  // namespace

// In the Bits entries the offset is half of 2^bits, which makes 255 the top level. Step 51 leaves
// six levels per channel, 0 to 255.
std::optional<ColourMode> find_colour_mode(std::int32_t mode) {
  switch (mode) {
    case 1: return ColourMode{Rule::Step, 17, 8, 0};
    case 216: return ColourMode{Rule::Step, 51, 24, 0};
    case 2: return ColourMode{Rule::Bits, 1, 1, 1};
    case 4: return ColourMode{Rule::Bits, 1, 2, 2};
    case 8: return ColourMode{Rule::Bits, 1, 4, 3};
    case 9: return ColourMode{Rule::Bits, 1, 8, 4};
    case 10: return ColourMode{Rule::Bits, 1, 16, 5};
    case 11: return ColourMode{Rule::Bits, 1, 32, 6};
    case 12: return ColourMode{Rule::Bits, 1, 64, 7};
    case 13: return ColourMode{Rule::Bits, 1, 128, 8};
    case 3: return ColourMode{Rule::Divisor, 3, 0, 0};
    case 5: return ColourMode{Rule::Divisor, 5, 0, 0};
    case 6: return ColourMode{Rule::DivisorOffset, 6, 3, 0};
    case 7: return ColourMode{Rule::DivisorOffset, 7, 4, 0};
    default: return std::nullopt;
  }
}

int reduce_plain(const ColourMode& m, int p) {
  switch (m.rule) {
    case Rule::Step: return clamp255(m.step * ((p + m.offset) / m.step));
    // Values below the offset need their own case: cut_bits would give -1, which becomes 255 as a
    // byte. In mode 12, 63 gives 0, 64 gives (128 >> 7) * 128 - 1 = 127, and 192 gives 255.
    case Rule::Bits: return p < m.offset ? 0 : cut_bits(p + m.offset, m.bits);
    case Rule::Divisor: return m.step * (p / m.step);
    case Rule::DivisorOffset: {
      const int q = m.step * ((p + m.offset) / m.step);
      // In mode 6, 255 gives q = 258 and ends at 255. A q of 0 stays 0 instead of going negative.
      return q >= m.offset ? q - m.offset : q;
    }
  }
  return p;
}

int reduce_ordered(const ColourMode& m, int p, int k) {
  switch (m.rule) {
    case Rule::Step: {
      const int t = (2 * k + 1) * (m.offset / 8);
      return clamp255(m.step * ((p + t) / m.step));
    }
    case Rule::Bits: {
      const int spread = m.offset < 4 ? 1 : m.offset / 4;
      // A larger k lowers the threshold: in mode 13, t runs from 16 at k = 0 to 240 at k = 7, so
      // 255 is reached from p = 240 and p = 16 respectively.
      const int t = (k - 4) * spread + m.offset / 8 + m.offset;
      return clamp255(cut_bits(p + t, m.bits));
    }
    case Rule::Divisor: return clamp255(m.step * ((p + k - 3) / m.step));
    case Rule::DivisorOffset: return clamp255(m.step * ((p + k + m.offset) / m.step) - m.offset);
  }
  return p;
}

int reduce_diffused(const ColourMode& m, int u) {
  switch (m.rule) {
    // In mode 1, u = 30 gives 17 and leaves 13 for reduce_row to spread.
    case Rule::Step: return clamp255(m.step * (u / m.step));
    case Rule::Bits: return clamp255(cut_bits(u + m.offset, m.bits));
    case Rule::Divisor: return clamp255(m.step * (u / m.step));
    case Rule::DivisorOffset: return clamp255(m.step * ((u + m.offset) / m.step) - m.offset);
  }
  return u;
}

bool take_error_rows(ErrorRows& rows, std::size_t width) {
  const int w = static_cast<int>(width);
  for (int c = 0; c < 3; ++c) {
    rows.blocks[c] = work_alloc<std::int32_t>(mono::diffusion_cells(mono::kFloydSteinberg, w));
    if (!rows.blocks[c]) {
      for (WorkBlock<std::int32_t>& b : rows.blocks) b.reset();
      return false;
    }
    rows.channel[c] = mono::diffusion_rows(mono::kFloydSteinberg, rows.blocks[c].data(), w);
  }
  return true;
}

void clear_error_rows(ErrorRows& rows) {
  // Fills whole blocks and leaves rows.channel alone, so it does not matter which row is current.
  for (WorkBlock<std::int32_t>& b : rows.blocks) std::fill(b.begin(), b.end(), 0);
}

void advance_error_rows(ErrorRows& rows) {
  for (mono::DiffusionRows& channel : rows.channel) mono::advance_diffusion_rows(channel);
}

Reducer make_reducer(const std::optional<ColourMode>& mode, Spread spread, ErrorRows* rows) {
  Reducer r;
  r.exact = !mode.has_value();
  r.spread = spread;
  r.rows = rows;
  // The tables are still all zero here, so exact must be tested before any lookup, as reduce_row
  // does.
  if (r.exact) return r;
  r.mode = *mode;
  for (int p = 0; p < 256; ++p) {
    r.plain[p] = static_cast<std::uint8_t>(reduce_plain(r.mode, p));
    for (int k = 0; k < 8; ++k) r.ordered[k][p] = static_cast<std::uint8_t>(reduce_ordered(r.mode, p, k));
  }
  // Slot i stands for u = i - 256, covering -256 to 511. The rule clamps to 0..255, so the byte
  // cast loses nothing.
  for (int i = 0; i < kDiffusedTableSize; ++i)
    r.diffused[i] = static_cast<std::uint8_t>(reduce_diffused(r.mode, i - kDiffusedTableBias));
  return r;
}

}  // namespace tessera::color
