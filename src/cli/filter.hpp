// `tessera filter`: a chain of the library's picture commands run on a
// picture, each with its parameters by name or by position.
#pragma once

#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "exports/command_table.hpp"

namespace tessera::cli {

struct FilterOptions {
  std::string input;               // picture file; empty with new_size
  std::string new_size;            // "WxH": start from a white picture
  std::string output;              // PNG or BMP, by extension
  std::vector<std::string> chain;  // NAME ARG... [-- NAME ARG...]...
  int threads = 1;                 // the library's worker count for the chain's commands
};

// One command of a chain with its arguments, as the script would pass them.
struct ChainStep {
  const CommandInfo* command = nullptr;
  std::vector<Arg> args;                          // in fetch order; variables named "argN"
  std::vector<std::vector<std::int32_t>> arrays;  // contents of the variables, by position
  std::vector<bool> made;                         // variables the tool makes at the size the command needs
};

// Whether the tool makes a parameter of this role when it is left out: the
// arrays and texts a command writes (MapOutput, TextOutput, Scratch).
bool tool_makes(Role role);

// Makes the step's left-out output variables for a width x height picture:
// an array written gets one zero a pixel, or W x H zeros when the step's
// parameter array names larger maps (its first two Size fields); a text
// written 128 bytes a pixel and 64 KiB more; a scratch text 64 KiB.
void make_outputs(Runtime& rt, const ChainStep& step, int width, int height);

// Parses one command and its arguments: NAME=VALUE by parameter name, or
// VALUE in fetch order; "_" omits one. Integers are decimal or 0x hex;
// variables take comma-separated integers. Arrays and texts the command
// writes may be left out (or "_"): the tool makes them. Returns false with a message
// naming the bad name or value.
bool parse_step(const std::vector<std::string>& words, ChainStep& step, std::string& error);

// Splits a chain at "--" and parses every step.
bool parse_chain(const std::vector<std::string>& words, std::vector<ChainStep>& steps, std::string& error);

// Runs the chain; returns the process exit code.
int run_filter(const FilterOptions& options);

inline constexpr const char* kFilterSummary = "Run a chain of picture commands on a picture (tessera filter --help)";

}  // namespace tessera::cli
