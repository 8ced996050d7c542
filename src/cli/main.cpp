// tessera: pictures to HTML art, and the library's commands from the shell.
#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands_doc.hpp"
#include "cli/filter.hpp"
#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/table_art.hpp"

namespace {

std::string default_output(const std::string& input, const char* extension) {
  if (input.empty()) return std::string("sample") + extension;
  return std::filesystem::path(input).stem().string() + extension;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessera;
  CLI::App app{"tessera: turns pictures into HTML table art and font art, and runs the library's picture commands.",
               "tessera"};
  app.require_subcommand(1);

  auto* list = app.add_subcommand("list", "List every command the library exports, with its family");

  std::string help_name;
  auto* help = app.add_subcommand("help", "Show a command's parameters, in fetch order, with defaults");
  help->add_option("name", help_name, "Command name")->required();

  std::string docs_out = "-";
  auto* docs = app.add_subcommand("docs", "Write the command reference (docs/commands.md)");
  docs->add_option("-o,--output", docs_out, "Output file, - for standard output");

  cli::TableArtOptions table;
  auto* table_art = app.add_subcommand("table-art", "Turn a PNG, JPEG or BMP picture into an HTML page of table art");
  table_art->add_option("input", table.input, "Picture file (default: the sample picture)");
  table_art->add_option("-o,--output", table.output, "Output HTML file, - for standard output (default: NAME.html)");
  table_art->add_option("--cell", table.cell, "Cell size in pixels")->check(CLI::Range(1, 64));
  table_art
      ->add_option("--filler", table.filler,
                   "Cell filler: 0 nothing, 1 line break, 2 non-breaking space, 3 nested table")
      ->check(CLI::Range(0, 3));
  table_art->add_flag("--border", table.border, "With filler 3: border=\"0\" on the nested tables");

  // The filter chain takes negative numbers and "--" separators that an option
  // parser would claim, so it reads its own arguments (cli/filter.cpp).
  app.add_subcommand("filter", cli::kFilterSummary)->allow_extras()->prefix_command();
  if (argc >= 2 && std::string_view(argv[1]) == "filter") return cli::filter_main(argc - 2, argv + 2);

  CLI11_PARSE(app, argc, argv);
  cli::install_interrupt_handler();

  if (*list) {
    std::fputs(cli::command_list().c_str(), stdout);
    return 0;
  }
  if (*help) {
    const CommandInfo* c = find_command(help_name);
    if (c == nullptr) {
      std::fprintf(stderr, "tessera: no command named %s (see tessera list)\n", help_name.c_str());
      return 1;
    }
    std::fputs(cli::command_help(*c).c_str(), stdout);
    return 0;
  }
  if (*docs) {
    std::string error;
    if (!cli::write_output(docs_out, cli::commands_markdown(), error)) {
      std::fprintf(stderr, "tessera: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (*table_art) {
    if (table.output.empty()) table.output = default_output(table.input, ".html");
    return cli::run_table_art(table);
  }
  return 0;
}
