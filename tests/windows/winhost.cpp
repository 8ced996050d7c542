// The Windows side of the Windows run: loads tessera.dll through the Windows
// loader (LoadLibrary, from this program's folder), replays the native
// build's cases through the runtime's Windows build, whose screens are DIB
// sections in memory device contexts shown in windows, and compares every
// result with the native one; then replays the drawing platform's reference
// pictures through the real GDI and answers the folder browser by a timer:
//
//   tessera_winhost.exe cases.txt expected.txt REFERENCE-DIR
//
// Exits 0 when every command of the cases is exported under its decorated
// name, every result is byte-identical, every reference picture is matched
// exactly and every folder-dialog check holds.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "replay.hpp"
#include "windows_checks.hpp"

int main(int argc, char** argv) {
  using namespace tessera::winrun;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s cases.txt expected.txt REFERENCE-DIR\n", argv[0]);
    return 2;
  }
  std::ifstream script(argv[1], std::ios::binary);
  std::vector<Case> cases;
  std::string error;
  if (!script || !read_cases(script, cases, error)) {
    std::fprintf(stderr, "winhost: cannot read %s %s\n", argv[1], error.c_str());
    return 2;
  }
  std::ifstream expected_file(argv[2], std::ios::binary);
  std::vector<std::string> expected;
  for (std::string line; std::getline(expected_file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    expected.push_back(line);
  }
  if (expected.size() != cases.size() || cases.empty()) {
    std::fprintf(stderr, "winhost: %zu cases but %zu expected results\n", cases.size(), expected.size());
    return 2;
  }

  int missing = 0;
  std::set<std::string> commands;
  {
    tessera::Runtime rt;
    for (const Case& c : cases) {
      if (!commands.insert(c.command).second) continue;
      if (!rt.has_command(c.command)) {
        std::printf("winhost: tessera.dll has no export _%s@16\n", c.command.c_str());
        ++missing;
      }
    }
  }
  if (missing > 0) return 1;

  const auto started = std::chrono::steady_clock::now();
  int differing = 0;
  std::set<std::string> differing_commands;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string got = run_case(cases[k]);
    if (got != expected[k]) {
      ++differing;
      differing_commands.insert(cases[k].command);
      std::printf("differs: %s\n  native:  %s\n  windows: %s\n", cases[k].label.c_str(), expected[k].c_str(),
                  got.c_str());
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "windows run: %zu commands, %zu cases in %.1f s: %zu byte-identical, %d differing (%zu commands); "
      "%d stored brushes and pens checked\n",
      commands.size(), cases.size(), seconds, cases.size() - static_cast<std::size_t>(differing), differing,
      differing_commands.size(), brushes_checked());

  const auto drawn = std::chrono::steady_clock::now();
  const CheckCount reference = check_reference(argv[3]);
  std::printf("drawing reference through GDI: %d cases in %.1f s: %d exact, %d differing\n", reference.cases,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - drawn).count(), reference.passed,
              reference.cases - reference.passed);
  const auto asked = std::chrono::steady_clock::now();
  const CheckCount folder = check_folder_dialog();
  std::printf("folder dialog through the shell's browser: %d cases in %.1f s: %d as expected, %d failing\n",
              folder.cases, std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(),
              folder.passed, folder.cases - folder.passed);
  const bool all =
      differing == 0 && reference.cases > 0 && reference.passed == reference.cases && folder.passed == folder.cases;
  return all ? 0 : 1;
}
