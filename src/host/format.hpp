// The text writers' two passes and their formatter. A writer first walks its
// input with a counting sink, which gives the exact length of the text and of
// its longest piece (a text formatted at once in the scratch variable before
// it is appended), and then walks it again with the same routine and a
// writing sink: the two passes cannot disagree.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "host/text.hpp"

namespace tessera {

// Counts what a writer would append: the total and the longest piece.
struct CountingSink {
  std::uint64_t total = 0;
  std::uint64_t longest_piece = 0;
  std::uint64_t piece_start = 0;

  std::uint64_t size() const { return total; }
  void append(std::string_view s) { total += s.size(); }
  void append_repeated(std::string_view s, std::int64_t times) {
    if (times > 0) total += s.size() * static_cast<std::uint64_t>(times);
  }
  void put_decimal(std::int64_t n) { total += decimal_length(n); }
  void begin_piece() { piece_start = total; }
  void end_piece() { longest_piece = std::max(longest_piece, total - piece_start); }
};

// Copies n bytes; the short pieces most texts are made of are copied inline
// with two overlapping moves instead of a library call.
inline void copy_bytes(char* d, const char* s, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n > 0 && n < 4) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  } else if (n > 16) {
    std::memcpy(d, s, n);
  }
}

// Writes at a tracked end whose room was counted first, and remembers where
// the last piece lies.
struct WritingSink {
  TextSink& out;
  std::size_t piece_start = 0;
  std::size_t last_begin = 0;
  std::size_t last_end = 0;
  bool any_piece = false;

  std::uint64_t size() const { return out.end; }
  void append(std::string_view s) {
    copy_bytes(out.base + out.end, s.data(), s.size());
    out.end += s.size();
  }
  void append_repeated(std::string_view s, std::int64_t times) {
    if (times <= 0 || s.empty()) return;  // an empty text repeated is nothing, however often
    if (s.size() == 1) {
      std::memset(out.base + out.end, s[0], static_cast<std::size_t>(times));
      out.end += static_cast<std::size_t>(times);
      return;
    }
    for (std::int64_t i = 0; i < times; ++i) append(s);
  }
  void put_decimal(std::int64_t n) {
    char* p = out.base + out.end;
    out.end = static_cast<std::size_t>(std::to_chars(p, p + 20, n).ptr - out.base);
  }
  void begin_piece() { piece_start = out.end; }
  void end_piece() {
    last_begin = piece_start;
    last_end = out.end;
    any_piece = true;
  }
};

// Appends a text as a piece of its own.
template <typename Sink>
void put_piece(Sink& sink, std::string_view text) {
  sink.begin_piece();
  sink.append(text);
  sink.end_piece();
}

// Where a writer's last piece lies in its output, so that the scratch
// variable can keep it.
struct WriteResult {
  bool finished = true;  // false: the row hook asked to stop
  bool any_piece = false;
  std::size_t last_begin = 0, last_end = 0;
};

inline WriteResult write_result(const WritingSink& sink, bool finished) {
  return {finished, sink.any_piece, sink.last_begin, sink.last_end};
}

// Copies the last piece and a NUL into scratch (which was checked to hold the
// longest piece); nothing when no piece was written.
inline void keep_last_piece(const WriteResult& r, const TextSink& out, char* scratch) {
  if (!r.any_piece) return;
  const std::size_t n = r.last_end - r.last_begin;
  std::memmove(scratch, out.base + r.last_begin, n);
  scratch[n] = '\0';
}

// One argument of put_format: a text for "%s", a number for "%d".
struct FormatArg {
  std::string_view text{};
  std::int64_t number = 0;
  bool is_number = false;

  FormatArg(std::string_view s) : text(s) {}  // NOLINT: implicit on purpose
  static FormatArg num(std::int64_t n) {
    FormatArg a{std::string_view{}};
    a.number = n;
    a.is_number = true;
    return a;
  }
};

// Not defined and not constexpr: reaching it while a Format is split fails
// the compile.
void format_not_understood();

// A format of the system's texts, split when it is compiled into the literal
// texts around its conversions: "%s" (a text) and "%d" (a number), at most
// kMaxConversions of them.
inline constexpr std::size_t kMaxConversions = 8;
struct Format {
  std::array<std::string_view, kMaxConversions + 1> literal{};
  std::size_t conversions = 0;

  template <std::size_t N>
  consteval Format(const char (&fmt)[N]) : Format(std::string_view(fmt, N - 1)) {}  // NOLINT: implicit on purpose
  consteval explicit Format(std::string_view fmt) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
      if (fmt[i] != '%') continue;
      if (conversions == kMaxConversions || i + 1 == fmt.size() || (fmt[i + 1] != 's' && fmt[i + 1] != 'd'))
        format_not_understood();
      literal[conversions++] = fmt.substr(start, i - start);
      start = ++i + 1;
    }
    literal[conversions] = fmt.substr(start);
  }
};

// Appends the part of a format from just after conversion first - 1 (its
// start when first is 0) to just before conversion last (its end when last is
// the number of conversions), with args for conversions first .. last - 1, as
// sprintf would: an attribute whose value changes from cell to cell is
// formatted once on each side of the value.
template <typename Sink>
[[gnu::always_inline]] inline void put_format_part(Sink& sink, const Format& f, std::size_t first, std::size_t last,
                                                   std::initializer_list<FormatArg> args) {
  sink.append(f.literal[first]);
  const FormatArg* arg = args.begin();
  for (std::size_t k = first; k < last; ++k, ++arg) {
    if (arg->is_number)
      sink.put_decimal(arg->number);
    else
      sink.append(arg->text);
    sink.append(f.literal[k + 1]);
  }
}

// Appends a whole format with args for its conversions.
template <typename Sink>
[[gnu::always_inline]] inline void put_format(Sink& sink, const Format& f, std::initializer_list<FormatArg> args) {
  put_format_part(sink, f, 0, f.conversions, args);
}

}  // namespace tessera
