// tessera: pictures to HTML art, and the library's commands from the shell.
#include <cstdio>
#include <string>

#include "cli/budget.hpp"
#include "cli/command_line.hpp"
#include "cli/commands_doc.hpp"
#include "cli/filter.hpp"
#include "cli/font_art.hpp"
#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/picture_io.hpp"
#include "cli/table_art.hpp"

int main(int argc, char** argv) {
  using namespace tessera;
  cli::CommandLine line;
  // The parser fills line and hands back its texts. Both are printed before run is tested, so they
  // appear whether the program goes on or ends here with the parser's exit code.
  const cli::ParsedLine parsed = cli::parse_command_line(argc, argv, line);
  std::fputs(parsed.out.c_str(), stdout);
  std::fputs(parsed.err.c_str(), stderr);
  if (!parsed.run) return parsed.exit_code;

  // These settings are process-wide and must stand before the switch starts a command:
  // write_output, for one, reads force and keep_partial from globals instead of taking them as
  // arguments.
  io::set_max_pixels(line.max_pixels);
  cli::set_max_memory(line.max_memory);
  cli::set_force(line.force);
  cli::set_keep_partial(line.keep_partial);
  // Until this call Ctrl-C keeps the action the process started with.
  cli::install_interrupt_handler();

  switch (line.command) {
    case cli::Command::List: std::fputs(cli::command_list().c_str(), stdout); return 0;
    case cli::Command::Help: {
      const CommandInfo* c = find_command(line.help_name);
      if (c == nullptr) {
        std::fprintf(stderr, "tessera: no command named %s (see tessera list)\n", line.help_name.c_str());
        return 1;
      }
      std::fputs(cli::command_help(*c).c_str(), stdout);
      return 0;
    }
    case cli::Command::Docs: {
      std::string error;
      if (!cli::write_output(line.docs_output, cli::commands_markdown(), error)) {
        std::fprintf(stderr, "tessera: %s\n", error.c_str());
        return 1;
      }
      return 0;
    }
    // Both art commands pass their options to check_memory_when_reading first, then run; the run's
    // result becomes the exit code.
    case cli::Command::TableArt: cli::check_memory_when_reading(line.table); return cli::run_table_art(line.table);
    case cli::Command::FontArt: cli::check_memory_when_reading(line.font); return cli::run_font_art(line.font);
    case cli::Command::Filter: return cli::run_filter(line.filter);
    case cli::Command::SelectFolder: return cli::run_select_folder(line.select_folder);
  }
  // Each case above returns, so only a value outside the listed commands gets here.
  return 0;
}
