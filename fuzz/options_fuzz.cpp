// The tool's parameter parsing for the filter chain: commands by name,
// parameters by name or position, "_", integers in decimal or hexadecimal,
// comma-separated arrays, "--" between commands. Words are the input split
// at NUL bytes. A parsed chain has one argument per parameter of each
// command, and an array for every variable it passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/filter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back() += static_cast<char>(data[i]);
  }
  std::vector<tessera::cli::ChainStep> steps;
  std::string error;
  if (!tessera::cli::parse_chain(words, steps, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const tessera::cli::ChainStep& step : steps) {
    if (step.command == nullptr || step.args.size() != step.command->params.size() ||
        step.arrays.size() != step.args.size())
      std::abort();
  }
  return 0;
}
