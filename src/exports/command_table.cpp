/*
 * Expands commands.def twice, first into declarations of the entry points, then into rows of one
 * constant table that hold their addresses; a lookup by name scans that table from the front.
 */
#include "exports/command_table.hpp"

#include "exports/commands.hpp"

#define TESSERA_COMMAND(name, group, params, abort, traits, summary) \
  extern "C" std::int32_t TESSERA_CALL name(HostInfo*, std::int32_t, std::int32_t, std::int32_t) noexcept;
#include "exports/commands.def"
#undef TESSERA_COMMAND

namespace tessera {
namespace {
constexpr CommandInfo kCommands[] = {
#define TESSERA_COMMAND(command, group, params, abort, traits, summary) \
  {#command, family::group.name, params, Abort::abort, traits, summary, &::command},
#include "exports/commands.def"
#undef TESSERA_COMMAND
};
}  // namespace

std::span<const CommandInfo> command_table() { return kCommands; }

const CommandInfo* find_command(std::string_view name) {
  // Compares the whole text, case included, and an unknown name gives null.
  for (const CommandInfo& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace tessera
