#include "fontart/fontart.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#include "colortext/colortext.hpp"
#include "host/aliasing.hpp"
#include "host/alloc.hpp"
#include "host/row_steps.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera::fontart {
namespace {

// Opening tags: a class; the colour of the characters (style mode 0); the
// colour of characters and background alike (other style modes) as three
// digits, as a name, as bare digits, or as six digits.
constexpr Format kClassTag = "<font class=%s%s%s>";                               // q, name, q
constexpr Format kColourTag = "<font color=%s%s%s%s>";                            // q, prefix, colour, q
constexpr Format kSolidShortTag = "<font style=%scolor:%s%s;background:%s%s%s>";  // q, #, abc, #, abc, q
constexpr Format kSolidNameTag = "<font style=%scolor:%s;background:%s%s>";       // q, name, name, q
constexpr Format kSolidBareTag = "<font color=%s%s%s style=%sbackground:#%s%s>";  // q, d, q, q, d, q
constexpr Format kSolidTag = "<font style=%scolor:#%s;background:#%s%s>";         // q, d, d, q
constexpr std::string_view kClosingTag = "</font>";
constexpr std::string_view kLineBreak = "<br>";
constexpr std::string_view kLineBreakLine = "<br>\r\n";

// What the tags of one call learn as they go: the alphabets are checked
// (counting pass) and read when the first class name is made.
struct TagState {
  bool alphabets_read = false;
  std::string_view digits, letters;
};

// The opening tag of a cell of colour value colour, whose colour index is i
// (read only in class mode).
template <bool kMeasure, typename Sink>
std::int32_t put_opening_tag(Sink& sink, const FontArtOptions& o, const FontArtInputs& in, TagState& st, std::int32_t i,
                             std::int32_t colour) {
  const std::string_view q = in.quote;
  if (o.class_mode != 0) {
    if constexpr (kMeasure) {
      if (i < 0 || !in.counts.holds(std::int64_t{i} + 1)) return kSizeMismatch;
    }
    if (in.counts[i] >= o.class_threshold) {
      if constexpr (kMeasure) {
        if (!in.ranks.holds(std::int64_t{i} + 1)) return kSizeMismatch;
      }
      if (!st.alphabets_read) {
        const std::optional<std::string_view> d = in.digits.read();
        const std::optional<std::string_view> l = in.letters.read();
        if constexpr (kMeasure) {
          if (!d || !l) return kSizeMismatch;
        }
        st.digits = d.value_or(std::string_view{});
        st.letters = l.value_or(std::string_view{});
        st.alphabets_read = true;
      }
      const std::int32_t rank = in.ranks[i];
      if constexpr (kMeasure) {
        if (!colortext::class_rank_nameable(o.class_mode, rank, st.digits.size(), st.letters.size()))
          return kSizeMismatch;
      }
      char name[colortext::kLongestClassName];
      const std::size_t n = colortext::write_class_name(o.class_mode, rank, st.digits, st.letters, name);
      if (n > sizeof name) __builtin_unreachable();  // a name has at most five characters
      put_format(sink, kClassTag, {q, std::string_view(name, n), q});
      return kDone;
    }
  }

  char text[colortext::kColourTextBytes];
  colortext::make_colour_text(static_cast<std::uint32_t>(colour), text);
  const std::string_view digits(text, colortext::kColourDigitCount);
  // The name lookup: a name replaces the digits and empties the prefix.
  const std::string_view name = o.name_mode != 0
                                    ? colortext::short_name_of_value(o.name_mode, static_cast<std::uint32_t>(colour))
                                    : std::string_view{};
  if (o.style == 0) {
    const std::string_view prefix = o.no_hash != 0 || !name.empty() ? std::string_view{} : colortext::kHashPrefix;
    put_format(sink, kColourTag, {q, prefix, name.empty() ? digits : name, q});
  } else if (colortext::three_digit_shorthand(o.name_mode, text) == 1) {
    const std::string_view three(text, 3);
    put_format(sink, kSolidShortTag, {q, colortext::kHashPrefix, three, colortext::kHashPrefix, three, q});
  } else if (!name.empty()) {
    put_format(sink, kSolidNameTag, {q, name, name, q});
  } else if (o.no_hash != 0 && q.empty()) {
    put_format(sink, kSolidBareTag, {q, digits, q, q, digits, q});
  } else {
    put_format(sink, kSolidTag, {q, digits, digits, q});
  }
  return kDone;
}

// The cells of a block of rows whose character count is not 0, row by row in
// column order: their column, count, colour, mark and (in class mode, when
// the index map holds the cells) colour index, in parallel arrays of
// kFontArtBlockRows x W elements, row r from element r x W on.
struct WrittenCells {
  std::int32_t* x;
  std::int32_t* count;
  std::int32_t* colour;
  std::int32_t* mark;
  std::int32_t* index;
  std::int32_t length[kFontArtBlockRows];
};

// Bit r set when v[r] is not 0, for r below kN (or n, at most
// kFontArtBlockRows).
template <int kN>
std::uint32_t nonzero_bits(const std::int32_t* v) {
  std::uint32_t bits = 0;
  for (int r = 0; r < kN; ++r) bits |= static_cast<std::uint32_t>(v[r] != 0) << r;
  return bits;
}
std::uint32_t nonzero_bits(const std::int32_t* v, int n) {
  if (n == kFontArtBlockRows) return nonzero_bits<kFontArtBlockRows>(v);
  std::uint32_t bits = 0;
  for (int r = 0; r < n; ++r) bits |= static_cast<std::uint32_t>(v[r] != 0) << r;
  return bits;
}

// Gathers the written cells of rows y0 .. y0 + n - 1 from the column-major
// maps: the character counts are read whole, a column at a time; the other
// maps only at the cells found. False when a cell is written but the colour
// map does not hold the cells.
bool gather_written_cells(const FontArtInputs& in, int w, int h, int y0, int n, bool colour_fits, bool with_index,
                          WrittenCells& cells) {
  for (int r = 0; r < n; ++r) cells.length[r] = 0;
  // A chunk of columns at a time: first the counts are tested, and the other
  // maps' rows of the columns with cells found are asked for; then the cells
  // are copied, from the cache. Copying at once would wait on every column.
  constexpr int kChunk = 64;
  constexpr int kAhead = 16;  // columns: the reads stride across pages, so ask for them early
  std::uint32_t found[kChunk];
  const auto ask = [n](const std::int32_t* at) {
    __builtin_prefetch(at);
    __builtin_prefetch(at + n - 1);
  };
  for (int x0 = 0; x0 < w; x0 += kChunk) {
    const int columns = std::min(kChunk, w - x0);
    std::uint32_t any = 0;
    for (int c = 0; c < columns; ++c) {
      const int x = x0 + c;
      const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * h + y0;
      if (x + kAhead < w) ask(in.characters.data + column + static_cast<std::ptrdiff_t>(kAhead) * h);
      const std::uint32_t bits = nonzero_bits(in.characters.data + column, n);
      found[c] = bits;
      any |= bits;
      if (bits != 0) {
        if (colour_fits) ask(in.colour.data + column);
        ask(in.marks.data + column);
        if (with_index) ask(in.index.data + column);
      }
    }
    if (any != 0 && !colour_fits) return false;
    for (int c = 0; c < columns; ++c) {
      const int x = x0 + c;
      const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * h + y0;
      for (std::uint32_t bits = found[c]; bits != 0; bits &= bits - 1) {
        const int r = std::countr_zero(bits);
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(r) * w + cells.length[r]++;
        cells.x[k] = x;
        cells.count[k] = in.characters.data[column + r];
        cells.colour[k] = in.colour.data[column + r];
        cells.mark[k] = in.marks.data[column + r];
        if (with_index) cells.index[k] = in.index.data[column + r];
      }
    }
  }
  return true;
}

// The one walk over the rows: with kMeasure it also checks every value the
// text depends on and returns -2 at the first that does not fit. Every
// failure is the same -2, so a check may come earlier than the cell that
// needs it, as long as some cell of the walk needs it.
template <bool kMeasure, typename Sink>
std::int32_t walk_font_art(const FontArtOptions& o, const FontArtInputs& in, std::int32_t* blocks, Sink& sink,
                           RowHook after_row) {
  const int w = o.w;
  const int h = o.h;
  const std::int64_t cells = tableart::cell_count(w, h);
  if constexpr (kMeasure) {
    if (!in.characters.holds(cells) || !in.marks.holds(cells)) return kSizeMismatch;
  }
  const std::string_view line_break = o.line_break_form == 1 ? kLineBreak : kLineBreakLine;

  // The colours are read at every written cell and at every row end but the
  // last; the indexes only for the tags made in class mode.
  const bool colour_fits = in.colour.holds(cells);
  if constexpr (kMeasure) {
    if (h > 1 && !colour_fits) return kSizeMismatch;
  }
  const bool index_fits = o.class_mode != 0 && in.index.holds(cells);
  const std::size_t block = static_cast<std::size_t>(std::min(h, kFontArtBlockRows)) * static_cast<std::size_t>(w);
  WrittenCells written{blocks, blocks + block, blocks + 2 * block, blocks + 3 * block, blocks + 4 * block, {}};
  TagState tags;

  bool closing = false;  // the closing text is "</font>" (else empty)
  std::int32_t pending = in.marks[0];
  bool carry = false;  // the continue flag: the open tag carries over the line break

  for (int y0 = 0; y0 < h; y0 += kFontArtBlockRows) {
    const int n = std::min(kFontArtBlockRows, h - y0);
    if (!gather_written_cells(in, w, h, y0, n, colour_fits, index_fits, written)) return kSizeMismatch;
    for (int r = 0; r < n; ++r) {
      const int y = y0 + r;
      const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(r) * w;
      const std::int32_t* xs = written.x + row;
      const std::int32_t* counts = written.count + row;
      const std::int32_t* colours = written.colour + row;
      const std::int32_t* marks = written.mark + row;
      const std::int32_t* indexes = written.index + row;
      const std::int32_t length = written.length[r];
      for (std::int32_t k = 0; k < length; ++k) {
        const int x = xs[k];
        const std::int32_t colour = colours[k];
        if (colour == o.page_colour) {
          if (closing) put_piece(sink, kClosingTag);
          closing = false;
        } else if (carry) {
          // the open tag goes on
        } else if (pending != 0) {
          // the run ends a nested one: its colour is the enclosing tag's
          if (x > 0 && closing) put_piece(sink, kClosingTag);
          pending = 0;
          closing = true;
        } else {
          const std::int32_t mark = marks[k];
          std::int32_t i = 0;
          if (o.class_mode != 0) {
            if constexpr (kMeasure) {
              if (!index_fits) return kSizeMismatch;
            }
            i = indexes[k];
          }
          sink.begin_piece();
          if (mark != 1 && mark != 2 && x > 0 && closing) sink.append(kClosingTag);
          const std::int32_t status = put_opening_tag<kMeasure>(sink, o, in, tags, i, colour);
          if constexpr (kMeasure) {
            if (status != kDone) return status;
          }
          sink.end_piece();
          pending = mark == 2 ? 0 : mark;
          closing = true;
        }
        sink.append_repeated(in.character_text, counts[k]);
        carry = false;
      }

      if (y == h - 1) {
        if (closing) put_piece(sink, kClosingTag);
      } else {
        const std::int64_t last = static_cast<std::int64_t>(w - 1) * h + y;  // (W - 1, y)
        const std::int64_t next = y + 1;                                     // (0, y + 1)
        bool close = false;
        if (in.colour[last] == in.colour[next]) {
          carry = true;
        } else {
          if (pending != 0) {
            close = true;
          } else if (const std::int32_t next_mark = in.marks[next]; next_mark == 2) {
            closing = false;
          } else {
            close = next_mark != 1;
          }
          carry = false;
        }
        sink.begin_piece();
        if (close && closing) sink.append(kClosingTag);
        sink.append(line_break);
        sink.end_piece();
        if (in.colour[next] == o.page_colour) closing = false;
      }
      if (after_row()) return kEscaped;
    }
  }
  return kDone;
}

}  // namespace

FontArtOptions font_art_options(const std::int32_t* p) {
  const Fields<kConvertFontArtFields> f{p};
  FontArtOptions o;
  o.w = f.get<"width">();
  o.h = f.get<"height">();
  o.page_colour = f.get<"page_colour">();
  o.name_mode = f.get<"name_mode">();
  o.no_hash = f.get<"no_hash">();
  o.class_mode = f.get<"class_mode">();
  o.class_threshold = f.get<"class_threshold">();
  o.line_break_form = f.get<"line_break">();
  o.abort_screen = f.get<"abort_screen">();
  o.progress = f.get<"progress">();
  o.style = f.get<"style">();
  return o;
}

FontArtSize measure_font_art(const FontArtOptions& o, const FontArtInputs& in, std::int32_t* blocks) {
  CountingSink sink;
  const std::int32_t status = walk_font_art<true>(o, in, blocks, sink, RowHook{});
  return {status, sink.total, sink.longest_piece};
}

WriteResult write_font_art(const FontArtOptions& o, const FontArtInputs& in, std::int32_t* blocks, TextSink& out,
                           RowHook after_row) {
  WritingSink sink{out};
  const std::int32_t status = walk_font_art<false>(o, in, blocks, sink, after_row);
  out.terminate();
  return write_result(sink, status != kEscaped);
}

std::int64_t set_nesting_marks(tableart::ConstCellMap colour, std::int32_t page_colour, tableart::CellMap marks) {
  std::int64_t twos = 0;
  std::int32_t after = -1;  // e: the colour of the run after the current one
  for (int y = colour.h - 1; y >= 0; --y) {
    for (int x = colour.w - 1; x >= 0; --x) {
      if (x == 0 && y == 0) break;
      const std::int32_t q = colour.at(x, y);
      const std::int32_t p = x > 0 ? colour.at(x - 1, y) : colour.at(colour.w - 1, y - 1);
      if (p == q) continue;
      if (p == page_colour) {
        marks.at(x, y) = 2;
        ++twos;
        after = -1;
      } else if (p == after) {
        marks.at(x, y) = 1;
        after = q;
      } else {
        after = q;
      }
    }
  }
  return twos;
}

}  // namespace tessera::fontart

namespace tessera {

std::int32_t Convert_FontArt(HostInfo* host) {
  using namespace fontart;
  const auto a = fetch_params<kConvertFontArtParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  const Var& params = a.v<"params">();
  if (!params.holds_ints(kFontArtFieldCount)) return kSizeMismatch;
  const FontArtOptions o = font_art_options(params.ints());

  ProgressThenEscape steps{handle_from_script(o.progress), nullptr};
  if (const std::int32_t status = find_abort_window(host, o.abort_screen, steps.abort_window); status != kDone)
    return status;
  // No rows: nothing is read or written (not even the mark of cell (0, 0)).
  if (o.h <= 0) return kDone;
  if (o.w <= 0) return kSizeMismatch;

  const Var& output = a.v<"output">();
  const Var& scratch = a.v<"scratch">();
  const Var& character_text = a.v<"character">();
  const Var& quote_text = a.v<"quote">();
  const std::optional<std::size_t> end = text_length(output);
  const std::optional<std::size_t> character = text_length(character_text);
  const std::optional<std::size_t> quote = text_length(quote_text);
  if (!end || !character || !quote) return kSizeMismatch;

  FontArtInputs in;
  in.colour = int_array(a.v<"colours">());
  in.characters = int_array(a.v<"characters">());
  in.index = int_array(a.v<"indexes">());
  in.ranks = int_array(a.v<"ranks">());
  in.counts = int_array(a.v<"counts">());
  in.marks = int_array(a.v<"marks">());
  in.digits = text_input(a.v<"digits">());
  in.letters = text_input(a.v<"letters">());
  in.character_text = std::string_view(character_text.text(), *character);
  in.quote = std::string_view(quote_text.text(), *quote);

  // The maps read at every cell must hold the cells before the blocks that
  // mirror the maps are taken: their size follows W, which only the maps vouch for.
  const std::int64_t cells = tableart::cell_count(o.w, o.h);
  if (!in.characters.holds(cells) || !in.marks.holds(cells)) return kSizeMismatch;
  WorkBlock<std::int32_t> blocks = work_alloc<std::int32_t>(font_art_block_ints(o));
  if (!blocks) return kNoMemory;
  const FontArtSize size = measure_font_art(o, in, blocks.data());
  if (size.status != kDone) return size.status;
  if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;
  if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_piece + 1))) return kSizeMismatch;

  TextSink out{output.text(), *end};
  const WriteResult r = write_font_art(o, in, blocks.data(), out, steps.hook());
  keep_last_piece(r, out, scratch.text());
  return r.finished ? kDone : kEscaped;
}

std::int32_t Nesting_Check(HostInfo* host) {
  const auto a = fetch_params<kNestingCheckParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return 0;
  const std::int32_t w = a.i<"width">();
  const std::int32_t h = a.i<"height">();
  const std::int32_t page_colour = a.i<"page_colour">();
  const Var& colour = a.v<"colours">();
  const Var& marks = a.v<"marks">();
  // One cell or none: the walk makes no step and reads nothing.
  const std::int64_t cells = tableart::cell_count(w, h);
  if (cells < 2) return 0;
  // Its regular result is minus a count: a refusal writes nothing and returns 0.
  if (!colour.holds_ints(cells) || !marks.holds_ints(cells)) return 0;
  const std::int64_t twos = fontart::set_nesting_marks(tableart::ConstCellMap{colour.ints(), w, h}, page_colour,
                                                       tableart::CellMap{marks.ints(), w, h});
  return static_cast<std::int32_t>(-std::min<std::int64_t>(twos, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace tessera
