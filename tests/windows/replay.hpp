// Cases of the Windows run: calls of the library's commands on fixed pictures
// and variables, written by the native build as a plain text script and
// replayed through a tessera::Runtime on either side, so that the native
// 64-bit library and tessera.dll under a Windows loader are handed the same
// calls and their results can be compared byte for byte.
//
// A script is one directive a line; a case runs in a fresh runtime:
//
//   case LABEL                  starts a case
//   screen ID SIDE SEED         a SIDE x SIDE screen with the seeded picture
//   active ID                   the active screen
//   ints NAME COUNT             an integer array of COUNT zeros
//   set NAME INDEX VALUE        one element of it
//   setwin NAME INDEX ID        one element: the window handle of screen ID
//   escape ID                   the Escape key held during the call, with the
//                               window of screen ID in front
//   call COMMAND ARG...         the call; ARG is v:N, var:NAME, str:HEX, omit
//                               or win:ID (the window handle of screen ID)
//
// The result of a case is one line: its label, the status, the number of
// progress steps received, and a digest of every screen (pixels and current
// colour), of what its window shows after the call (each window is painted
// one colour before it) and of every variable.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tessera::winrun {

struct Value {
  enum class Kind { Plain, Window };
  Kind kind = Kind::Plain;
  std::int32_t value = 0;  // the value, or the screen id of a window
};

struct CaseArg {
  enum class Kind { Value, Window, Variable, String, Omitted };
  Kind kind = Kind::Omitted;
  std::int32_t value = 0;  // a value, or the screen id of a window
  std::string text;        // a variable's name or a string
};

struct CaseScreen {
  int id = 0;
  int side = 1;
  std::uint32_t seed = 0;
};

struct CaseArray {
  std::string name;
  std::size_t count = 0;
  std::vector<std::pair<std::size_t, Value>> set;  // elements that are not 0
};

struct Case {
  std::string label;
  std::vector<CaseScreen> screens;
  int active = 0;
  std::vector<CaseArray> arrays;
  int escape_front = -1;  // >= 0: Escape held, that screen's window in front
  std::string command;
  std::vector<CaseArg> args;
};

void write_cases(std::ostream& out, const std::vector<Case>& cases);
// False, with a message in error, when the script is malformed.
bool read_cases(std::istream& in, std::vector<Case>& cases, std::string& error);

// The seeded picture of a screen: smooth shading, edges and a few flat areas,
// as 0xRRGGBB values, top row first. The same on every target.
std::vector<std::uint32_t> seeded_picture(int side, std::uint32_t seed);

// Runs a case in a fresh runtime and returns its result line. On Windows the
// line also says when a brush or pen the library left in a screen's record is
// not a real GDI object of the screen's current colour.
std::string run_case(const Case& c);

// How many screens' brushes and pens were so checked (0 elsewhere).
int brushes_checked();

}  // namespace tessera::winrun
