// Helpers shared by the tests: seeded pictures, snapshots of a runtime's
// screens and variables, and the allocation-failure loop.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

namespace tessera::test {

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

// Every screen's bytes and every variable's bytes.
struct Snapshot {
  std::vector<std::vector<std::uint8_t>> screens;
  std::vector<std::vector<std::uint8_t>> variables;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(Runtime& rt, const std::vector<int>& screens, const std::vector<std::string>& variables);

}  // namespace tessera::test
