// Helpers shared by the tests: seeded pictures, snapshots of a runtime's
// screens and variables, and the allocation-failure loop.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/params.hpp"

namespace tessera::test {

// Processor time of this process so far, in seconds: bounds on a call's cost
// use it, so that a loaded machine does not fail them.
inline double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A small deterministic generator.
struct Prng {
  std::mt19937 engine;
  explicit Prng(std::uint32_t seed) : engine(seed) {}
  std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(engine); }
};

// Fills screen id with random colours drawn from a palette of `colours`
// colours (0: any colour), so that runs and merges occur.
void random_picture(Runtime& rt, int id, Prng& rng, int colours);

// A cell map (column-major, element x * h + y) from its rows, top row first.
std::vector<std::int32_t> from_rows(const std::vector<std::vector<std::int32_t>>& rows);

// A text variable of n bytes that holds no NUL.
void unterminated_text(Runtime& rt, const std::string& name, std::size_t n);

// The bytes of the screens and variables named, and, from a Fixture, the
// screens' current colours too.
struct Snapshot {
  std::vector<std::vector<std::uint8_t>> screens;
  std::vector<std::vector<std::uint8_t>> variables;
  std::vector<std::uint32_t> colours;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(Runtime& rt, const std::vector<int>& screens, const std::vector<std::string>& variables);

// A runtime whose screens and variables are made through it, so that one
// snapshot covers them all: screen 0 (active) and screen 3, both w x h, white.
struct Fixture {
  Runtime rt;
  std::vector<int> screens;
  std::vector<std::string> variables;

  Fixture(int w, int h);
  ScreenRecord& add_screen(int id, int w, int h, std::uint32_t fill = 0xFFFFFF);
  void int_array(const std::string& name, std::vector<std::int32_t> values);
  void text(const std::string& name, std::size_t capacity, std::string_view initial = {});
  std::int32_t call(std::string_view command, const std::vector<Arg>& args) { return rt.call(command, args); }
  // Calls a command with integer values; kOmit leaves a parameter out. (A
  // braced list of integers, or {}, takes the initializer-list form.)
  static constexpr std::int64_t kOmit = std::numeric_limits<std::int64_t>::min();
  std::int32_t call(std::string_view command, const std::vector<std::int64_t>& values);
  std::int32_t call(std::string_view command, std::initializer_list<std::int64_t> values) {
    return call(command, std::vector<std::int64_t>(values));
  }
  // Sets screen id to gray levels, rows top first.
  void gray_levels(int id, const std::vector<std::vector<int>>& rows);
  // Screen id as text, rows top first: '#' the dark colour, '.' the light
  // one, '?' any other (colours compared in their low 24 bits).
  std::vector<std::string> marks(int id, std::uint32_t dark = 0, std::uint32_t light = 0xFFFFFF);
  // Every screen's bytes and current colour, every variable's bytes.
  Snapshot snapshot();
};

// Arguments for a command made from its parameter rows alone, for a picture
// of side x side pixels on screens 0 (active) and 3: every screen parameter
// names screen 3 (the abort screen none), sizes are the side (the picture is
// square, so a width and a height agree), counts 1, progress windows 0, other
// optional parameters their defaults and other integers 0. Every variable is
// a zeroed integer array of `room` elements (an empty text of as many times
// four bytes); a parameter array holds one element per field, each made by
// its field's role in the same way. The variables are made in the fixture.
std::vector<Arg> args_from_rows(Fixture& f, std::span<const ParamDesc> rows, int side, std::size_t room);

// The allocation-failure loop. attempt(n) sets a call up, makes it while
// allocation n fails (a FailNthAlloc alive around the call), checks what it
// expects and returns whether the failure fired. The loop runs n = 1, 2, ...
// until a call makes fewer than n allocations, checks after every call that
// no working block is left, and returns the number of allocations of the call
// that no failure reached.
long allocation_failure_loop(const std::function<bool(long n)>& attempt, const std::string& what);

}  // namespace tessera::test
