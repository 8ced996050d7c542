// The table of every exported command: name, family, parameters, the Escape
// abort it tests, and a one-line summary. It feeds the exports, the runtime's
// call by name, `tessera list`, `tessera help` and docs/commands.md.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <tessera/abi.h>

#include "host/frame.hpp"

namespace tessera {

// Which Escape test a command makes, if any.
enum class Abort : std::uint8_t { None, Plain, Foreground };

struct CommandInfo {
  const char* name;
  const char* family;
  std::span<const ParamDesc> params;
  Abort abort;
  const char* summary;
  TesseraCommandFn entry;  // the exported entry point
};

std::span<const CommandInfo> command_table();

// The row of a command, or null.
const CommandInfo* find_command(std::string_view name);

}  // namespace tessera
