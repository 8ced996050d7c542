// Text about the command table: `tessera list`, `tessera help NAME` and
// docs/commands.md, all made from the table's rows.
#pragma once

#include <string>

#include "exports/command_table.hpp"

namespace tessera::cli {

std::string command_list();                      // one line per command: name, family, summary
std::string command_help(const CommandInfo& c);  // parameters in fetch order, with defaults
std::string commands_markdown();                 // the whole of docs/commands.md

}  // namespace tessera::cli
