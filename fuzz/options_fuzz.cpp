// The tool's command line and the filter chain's parameter parsing. The input
// is split at NUL bytes into words: after a first word, which picks the
// subcommand (its byte modulo the number of subcommands, or the word itself
// when it is longer), they are the argument vector of parse_command_line;
// the whole input is also parsed as a filter chain, as the tool parses the
// chain it was given.
//
// Checks: parsing either runs a command with options within the ranges the
// options state, or exits with 0 (help, the version) or 2 and a message; a
// parsed chain has one argument per parameter of each command, and an array
// for every variable it passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/filter.hpp"
#include "tableart/merged.hpp"

namespace {

using namespace tessera;

void check(bool holds) {
  if (!holds) std::abort();
}

void check_chain(const std::vector<std::string>& words) {
  std::vector<cli::ChainStep> steps;
  std::string error;
  if (!cli::parse_chain(words, steps, error)) {
    check(!error.empty());
    return;
  }
  for (const cli::ChainStep& step : steps)
    check(step.command != nullptr && step.args.size() == step.command->params.size() &&
          step.arrays.size() == step.args.size());
}

bool plan_known(int plan) {
  if (plan == cli::kAutoPlan || plan == cli::kUnmergedPlan) return true;
  for (const int p : tableart::kMergePlans)
    if (p == plan) return true;
  return false;
}

void check_line(const cli::CommandLine& line) {
  check(line.max_pixels >= 1 && line.max_pixels <= io::kMaxPixels && line.max_memory >= 1);
  switch (line.command) {
    case cli::Command::TableArt: {
      const cli::TableArtOptions& o = line.table;
      check(!o.output.empty() && plan_known(o.plan) && o.cell >= 1 && o.cell <= 64 && o.filler >= 0 && o.filler <= 3 &&
            o.threads >= 1 && o.threads <= 256 && o.names >= 0 && o.names <= 2);
      // The page's form: given, or chosen with the plan (auto).
      check((o.layout == cli::kAutoForm || (o.layout >= 0 && o.layout <= 3)) &&
            (o.classes == cli::kAutoForm || (o.classes >= 0 && o.classes <= 2)) &&
            (o.class_threshold == cli::kAutoForm || o.class_threshold >= 1) && !(o.end_tags && o.omit_end_tags));
      check(cli::is_colour_mode(o.reduction.mode) && o.reduction.dither >= 0 && o.reduction.dither <= 2);
      check(o.padding.value_or(0) >= 0 && o.padding.value_or(0) <= 64 && o.spacing.value_or(0) >= 0 &&
            o.spacing.value_or(0) <= 64);
      check(o.quote.empty() || o.quote == "\"" || o.quote == "'" || o.quote == cli::kAutoQuote);
      return;
    }
    case cli::Command::FontArt: {
      const cli::FontArtOptions& o = line.font;
      check(!o.output.empty() && !o.character.empty() && o.character.size() <= 32 && o.font_size >= 1 &&
            o.font_size <= 200 && o.line_height.value_or(1) >= 1 && o.line_height.value_or(1) <= 400);
      check(cli::is_colour_mode(o.reduction.mode) && o.classes >= 0 && o.classes <= 2 && o.class_threshold >= 1);
      return;
    }
    case cli::Command::Filter:
      check(!line.filter.output.empty() && line.filter.threads >= 1 && line.filter.threads <= 256);
      check_chain(line.filter.chain);
      return;
    case cli::Command::Help:
    case cli::Command::List:
    case cli::Command::Docs:
    case cli::Command::SelectFolder: return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back() += static_cast<char>(data[i]);
  }
  check_chain(words);

  static const char* const kSubcommands[] = {"table-art", "font-art", "filter", "list", "help", "docs"};
  std::vector<std::string> argv_words = {"tessera"};
  argv_words.insert(argv_words.end(), words.begin(), words.end());
  if (argv_words[1].size() == 1)
    argv_words[1] = kSubcommands[static_cast<unsigned char>(argv_words[1][0]) % std::size(kSubcommands)];
  std::vector<const char*> argv;
  for (const std::string& w : argv_words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  cli::CommandLine line;
  const cli::ParsedLine parsed = cli::parse_command_line(static_cast<int>(argv_words.size()), argv.data(), line);
  if (parsed.run)
    check_line(line);
  else
    check((parsed.exit_code == 0 && !parsed.out.empty()) || (parsed.exit_code == 2 && !parsed.err.empty()));
  return 0;
}
