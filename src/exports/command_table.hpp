// The table of every exported command: name, family, parameters, the Escape
// abort it tests, its exceptions to the standard contract, and a one-line
// summary. It feeds the exports, the runtime's
// call by name, `tessera list`, `tessera help` and docs/commands.md.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <tessera/abi.h>

#include "exports/families.hpp"
#include "host/params.hpp"

namespace tessera {

// Which Escape test a command makes, if any.
enum class Abort : std::uint8_t { None, Plain, Foreground };

// What a command does beyond the standard contract, as its behaviour states.
// The standard tests hold every other command to it: a refusal (a negative
// status) writes nothing, and a failed allocation returns -3 and writes
// nothing.
enum Traits : unsigned {
  kNoTraits = 0,
  // Clears or fills the active screen before it allocates, so -3 leaves the
  // fill behind.
  kWritesBeforeAllocating = 1u,
  // A negative status is a regular result (a count, a packed colour), not a
  // refusal.
  kNegativeResults = 2u,
  // An allocation that fails is not answered with -3: the command goes on
  // without the memory (a smaller lookup, a colour not remembered) or returns
  // its regular empty result with nothing written.
  kGoesOnWithoutMemory = 4u,
  // An allocation that fails is answered with -1, not -3, with nothing
  // written.
  kNoMemoryIsUnsuitable = 8u,
  // Looks a screen up and reads its size before or between its fetches
  // (defaults that follow the picture's size), so the screen is read even
  // when a fetch fails, and its screens may be looked up before the last
  // fetch.
  kReadsScreenFirst = 16u,
};

struct CommandInfo {
  const char* name;
  const char* family;
  std::span<const ParamDesc> params;
  Abort abort;
  unsigned traits;
  const char* summary;
  TesseraCommandFn entry;  // the exported entry point
};

std::span<const CommandInfo> command_table();

// The row of a command, or null.
const CommandInfo* find_command(std::string_view name);

}  // namespace tessera
