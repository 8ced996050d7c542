// The command table against what the shared library exports, what each
// command fetches, and the generated command reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <tessera/runtime.hpp>

#include "cli/commands_doc.hpp"
#include "exports/command_table.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// Runs nm on the library and reads its output line by line. If the pipe cannot be opened the set
// comes back empty, which fails the comparison below, because that always expects at least the two
// hooks.
std::set<std::string> exported_symbols(const char* library) {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + library;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string address, type, name;
    // Keeps global code symbols (T) and weak ones (W). Exported data has other type letters and is
    // passed over, so it does not count as an extra export.
    if (in >> address >> type >> name && (type == "T" || type == "W")) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, SharedLibraryExportsExactlyTheCommandTableAndTheHooks) {
  std::set<std::string> want = {"tessera_set_platform_hooks", "tessera_set_capacity_query"};
  for (const CommandInfo& c : command_table()) want.insert(c.name);
  // Set equality works both ways: a command missing from the library fails, and so does an
  // exported function the table does not list.
  EXPECT_EQ(exported_symbols(TESSERA_SHARED_LIBRARY), want);
}

TEST(Exports, TableNamesAreUniqueAndFindable) {
  std::set<std::string> seen;
  for (const CommandInfo& c : command_table()) {
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
    // Compares addresses, so the lookup must return the table's own entry. The loop binds by
    // reference for this; a copy would have another address.
    EXPECT_EQ(find_command(c.name), &c);
    EXPECT_NE(c.entry, nullptr) << c.name;
  }
  EXPECT_EQ(find_command("No_Such_Command"), nullptr);
}

// Every command fetches exactly its descriptors, in order, whatever it then
// decides about the (empty) input.
TEST(Exports, EveryCommandFetchesItsDescriptorsInOrder) {
  for (const CommandInfo& c : command_table()) {
    Runtime rt;
    rt.add_screen(0, 4, 4);
    rt.add_screen(3, 4, 4);
    rt.set_active(0);
    std::vector<Arg> args;
    std::vector<FetchRecord> want;
    // Numbers the variables v0, v1 and so on, so a command with several variable parameters gets a
    // distinct one for each.
    int k = 0;
    for (const ParamDesc& p : c.params) {
      switch (p.fetch) {
        case Fetch::Variable: {
          const std::string name = 'v' + std::to_string(k++);
          rt.text(name, 4096);
          args.push_back(Arg::var(name));
          want.push_back({FetchRecord::Kind::Variable, 0});
          break;
        }
        case Fetch::Int:
          args.push_back(Arg::val(0));
          want.push_back({FetchRecord::Kind::Int, 0});
          break;
        case Fetch::IntOr:
          // Omitting the argument makes the fetch fall back, so the record must carry the
          // descriptor's fallback value.
          args.push_back(Arg::omit());
          want.push_back({FetchRecord::Kind::IntOr, p.fallback});
          break;
        case Fetch::String:
          args.push_back(Arg::str(""));
          want.push_back({FetchRecord::Kind::String, 0});
          break;
      }
    }
    rt.call(c.name, args);
    std::vector<FetchRecord> got;
    for (const FetchRecord& f : rt.fetches())
      if (f.kind != FetchRecord::Kind::Screen) got.push_back(f);
    // Defaults that follow the picture's size are the command's own tests' to check.
    if ((c.traits & kReadsScreenFirst) != 0)
      for (std::vector<FetchRecord>* list : {&got, &want})
        for (FetchRecord& f : *list) f.value = 0;
    // Where the values were zeroed on both sides, this still checks the number, kinds and order of
    // the fetches.
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(Exports, CommandReferenceIsCurrent) {
  // Binary mode compares the bytes as stored, line endings included. A file that cannot be opened
  // reads as empty text.
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/docs/commands.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), cli::commands_markdown())
      << "docs/commands.md is stale: run `tessera docs -o docs/commands.md`";
}

}  // namespace
}  // namespace tessera
