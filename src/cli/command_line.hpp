// The tool's command line: every subcommand and option, parsed into the
// options of the command to run. Parsing has no side effects: the settings
// it reads (--force, --max-pixels, ...) are returned for main() to apply,
// and what it would print (help, the version, a wrong word) is returned as
// text.
#pragma once

#include <cstdint>
#include <string>

#include "cli/filter.hpp"
#include "cli/font_art.hpp"
#include "cli/picture_io.hpp"
#include "cli/select_folder.hpp"
#include "cli/table_art.hpp"

namespace tessera::cli {

enum class Command { List, Help, Docs, TableArt, FontArt, Filter, SelectFolder };

struct CommandLine {
  Command command = Command::List;
  std::string help_name;          // help: the library command asked about
  std::string docs_output = "-";  // docs
  bool force = false;             // replace a read-only output file
  bool keep_partial = false;      // after Ctrl-C, write the partial output
  std::int64_t max_pixels = io::kDefaultMaxPixels;
  std::uint64_t max_memory = 0;  // table-art and font-art (0: the default); see cli/budget.hpp
  TableArtOptions table;         // with its output and plan made definite
  FontArtOptions font;           // with its output made definite
  FilterOptions filter;
  SelectFolderOptions select_folder;
};

// What parsing decided: run the command, or exit at once with exit_code
// after printing out (standard output) and err (standard error).
struct ParsedLine {
  bool run = false;
  int exit_code = 0;  // 0 after help or the version, 2 for a wrong command line
  std::string out, err;
};

// Parses argv (argv[0] the program's name) into line.
ParsedLine parse_command_line(int argc, const char* const* argv, CommandLine& line);

}  // namespace tessera::cli
