// The native side of the Windows run: makes the cases from the command table
// (every command but those that draw through the device context or open a
// dialog) and a table of drawing calls, and writes them with the native
// library's results:
//
//   tessera_wincases DIR     writes DIR/cases.txt and DIR/expected.txt
//
// Each command is called on seeded square pictures with the arguments its rows
// give (as the standard contract tests do), then with each option, colour,
// gray mode, level, radius, amount, count, size and position changed one at a
// time, in parameters and in the fields of parameter arrays. A command that
// watches the Escape key is called with the key held, once with the window of
// the screen named for the abort in front and once with another one.
//
// The drawing commands are called from a table instead, on a larger picture:
// shapes, pens and brushes where the portable drawing layer gives exactly the
// pixels of the Windows one (one-pixel pens of every style, solid, hollow and
// hatched brushes, both fill modes, clipping, filled rectangles under dashed
// outlines, inside frames where they are exact); other ellipses and wide
// pens, where it differs slightly, are left to the reference pictures. Huge
// rectangles, lines, circles and polygons reaching 2 x 10^9 beyond the
// picture are called: the Windows layer keeps GDI from walking their whole
// extent without changing a pixel inside the picture.
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "exports/command_table.hpp"
#include "replay.hpp"

namespace tessera::winrun {
namespace {

// Square pictures, so that a size parameter fits as width and height; a side
// that is not a multiple of 4 puts padding at the end of every row.
constexpr int kSide = 13;
// Elements of every variable: room for any map of the picture and for the
// longest text a command writes for it.
constexpr std::size_t kRoom = 1 << 16;
constexpr int kActive = 0;
constexpr int kSource = 3;
constexpr int kProgressWindow = 1;  // the screen whose window takes the progress steps

// Shapes are drawn from the table below and the folder dialog waits for a
// person; the dotted frames write the buffer themselves and are varied like
// every other command.
bool compared(const CommandInfo& c) {
  return c.family != family::kShapes.name && c.family != family::kFolderDialog.name;
}

// The value a parameter or field of role r takes in the first call.
Value base_value(Role r, std::int32_t fallback) {
  switch (r) {
    case Role::SourceScreen:
    case Role::SourceNotActive:
    case Role::Screen: return {Value::Kind::Plain, kSource};
    case Role::AbortScreen: return {Value::Kind::Plain, -1};
    case Role::Progress: return {Value::Kind::Window, kProgressWindow};
    case Role::Size: return {Value::Kind::Plain, kSide};
    case Role::Count: return {Value::Kind::Plain, 1};
    default: return {Value::Kind::Plain, fallback};
  }
}

// The other values a parameter or field of role r is tried with.
std::vector<std::int32_t> other_values(Role r) {
  switch (r) {
    case Role::Option: return {1, 2, 3};
    case Role::Colour: return {0x3366CC, 0xF0E010, 0};
    case Role::GrayMode: return {1, 2, 3, 4, 5, 6, 7};
    case Role::Level: return {0, 100, 255};
    case Role::Radius: return {1, 3, 20};
    case Role::Amount: return {0, 500, 3000};
    case Role::Count: return {2, 4};
    case Role::Size: return {1, 5};
    case Role::Position: return {3};
    case Role::AbortScreen: return {kActive};
    default: return {};
  }
}

CaseArg as_arg(const ParamDesc& p, Value v) {
  CaseArg a;
  if (v.kind == Value::Kind::Window) {
    a.kind = CaseArg::Kind::Window;
  } else if (p.fetch == Fetch::IntOr && v.value == p.fallback) {
    a.kind = CaseArg::Kind::Omitted;
  } else {
    a.kind = CaseArg::Kind::Value;
  }
  a.value = v.value;
  return a;
}

// The first call of a command: its rows' arguments, every variable an array
// of zeros with room to spare, a parameter array holding its fields' values.
Case base_case(const CommandInfo& c, std::uint32_t seed) {
  Case k;
  k.command = c.name;
  k.screens = {{kActive, kSide, seed + 1}, {kProgressWindow, kSide, 0}, {kSource, kSide, seed}};
  k.active = kActive;
  for (const ParamDesc& p : c.params) {
    switch (p.fetch) {
      case Fetch::Variable: {
        CaseArray a{'v' + std::to_string(k.args.size()), kRoom, {}};
        if (p.role == Role::ParamArray) {
          a.count = p.fields.size();
          for (std::size_t f = 0; f < p.fields.size(); ++f) {
            const Value v = base_value(p.fields[f].role, 0);
            if (v.value != 0) a.set.emplace_back(f, v);
          }
        }
        k.args.push_back({CaseArg::Kind::Variable, 0, a.name});
        k.arrays.push_back(a);
        break;
      }
      case Fetch::Int:
      case Fetch::IntOr: k.args.push_back(as_arg(p, base_value(p.role, p.fetch == Fetch::Int ? 0 : p.fallback))); break;
      case Fetch::String: k.args.push_back({CaseArg::Kind::String, 0, ""}); break;
    }
  }
  return k;
}

void set_field(CaseArray& a, std::size_t field, std::int32_t value) {
  for (auto& [index, v] : a.set)
    if (index == field) {
      v = {Value::Kind::Plain, value};
      return;
    }
  a.set.emplace_back(field, Value{Value::Kind::Plain, value});
}

std::vector<Case> cases_of(const CommandInfo& c) {
  std::vector<Case> out;
  const auto add = [&out, &c](Case k, const std::string& what) {
    k.label = std::string(c.name) + "/" + what;
    out.push_back(std::move(k));
  };
  add(base_case(c, 11), "rows");
  add(base_case(c, 12), "rows-picture2");
  for (std::size_t n = 0; n < c.params.size(); ++n) {
    const ParamDesc& p = c.params[n];
    if (p.fetch == Fetch::Int || p.fetch == Fetch::IntOr) {
      for (std::int32_t v : other_values(p.role)) {
        Case k = base_case(c, 11);
        k.args[n] = as_arg(p, {Value::Kind::Plain, v});
        if (p.fetch == Fetch::IntOr) k.args[n].kind = CaseArg::Kind::Value;
        add(k, std::string(p.name) + "=" + std::to_string(v));
      }
    }
    for (std::size_t f = 0; f < p.fields.size(); ++f) {
      for (std::int32_t v : other_values(p.fields[f].role)) {
        Case k = base_case(c, 11);
        for (CaseArray& a : k.arrays)
          if (a.name == k.args[n].text) set_field(a, f, v);
        add(k, std::string(p.name) + "." + p.fields[f].name + "=" + std::to_string(v));
      }
    }
  }
  if (c.abort != Abort::None) {
    for (const int front : {kActive, kProgressWindow}) {
      Case k = base_case(c, 11);
      k.escape_front = front;
      for (std::size_t n = 0; n < c.params.size(); ++n) {
        const ParamDesc& p = c.params[n];
        if (p.role == Role::AbortScreen) k.args[n] = {CaseArg::Kind::Value, kActive, {}};
        for (std::size_t f = 0; f < p.fields.size(); ++f)
          if (p.fields[f].role == Role::AbortScreen)
            for (CaseArray& a : k.arrays)
              if (a.name == k.args[n].text) set_field(a, f, kActive);
      }
      add(k, std::string("escape-front=") + std::to_string(front));
    }
  }
  return out;
}

// One drawing call: its integer arguments (kOmit leaves one out), after the
// point array when points is not empty.
constexpr std::int32_t kOmit = INT32_MIN;
constexpr int kDrawSide = 45;  // rows of 135 bytes: padded

struct DrawCall {
  const char* command;
  const char* what;
  std::vector<std::int32_t> args;
  std::vector<std::int32_t> points = {};
};

constexpr std::int32_t kBlue = 0xFF0000, kHuge = 2000000000, kFar = 1707090;

const std::vector<std::int32_t> kStar = {3, 3, 40, 10, 10, 40, 35, 38, 20, 2};

// Regular polygons, stars, stargrams: n, x, y, r (and the inner radius),
// angle, pen style, width, colour, brush style, hatch.
const DrawCall kDrawCalls[] = {
    {"Draw_Regular_Polygon", "pentagon", {5, 22, 22, 18}},
    {"Draw_Regular_Polygon", "square", {4, 22, 22, 10, 45000}},
    {"Draw_Regular_Polygon", "outline", {6, 22, 22, 18, 0, 0, 1, kBlue, 1, 0}},
    {"Draw_Regular_Polygon", "hatch0", {7, 22, 22, 20, 10000, 0, 1, kBlue, 2, 0}},
    {"Draw_Regular_Polygon", "hatch1", {7, 22, 22, 20, 10000, 0, 1, kBlue, 2, 1}},
    {"Draw_Regular_Polygon", "hatch2", {7, 22, 22, 20, 10000, 0, 0, kBlue, 2, 2}},
    {"Draw_Regular_Polygon", "hatch3", {7, 22, 22, 20, 10000, 0, 1, kBlue, 2, 3}},
    {"Draw_Regular_Polygon", "hatch4", {7, 22, 22, 20, 10000, 0, 1, kBlue, 2, 4}},
    {"Draw_Regular_Polygon", "hatch5", {7, 22, 22, 20, 10000, 0, 1, kBlue, 2, 5}},
    {"Draw_Regular_Polygon", "hatch9", {7, 22, 22, 20, 10000, 0, 1, kBlue, 2, 9}},
    {"Draw_Regular_Polygon", "brush7", {7, 22, 22, 20, 10000, 0, 1, kBlue, 7, 0}},
    {"Draw_Regular_Polygon", "dash", {5, 22, 22, 18, 0, 1, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "dot", {5, 22, 22, 18, 0, 2, 1, kBlue, 1, 0}},
    {"Draw_Regular_Polygon", "dashdot", {5, 22, 22, 18, 0, 3, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "dashdotdot", {5, 22, 22, 18, 0, 4, 1, kBlue, 1, 0}},
    {"Draw_Regular_Polygon", "nullpen", {5, 22, 22, 18, 0, 5, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "insideframe", {5, 22, 22, 18, 0, 6, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "style9", {5, 22, 22, 18, 0, 9, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "n2", {2, 22, 22, 18}},
    {"Draw_Regular_Polygon", "n1000", {1000, 22, 22, 30, 0, 0, 1, kBlue, 2, 4}},
    {"Draw_Regular_Polygon", "clipped", {5, -10, 50, 40, 0, 0, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "huge", {5, 22, 22, kHuge, 0, 0, 1, kBlue, 0, 0}},
    {"Draw_Regular_Polygon", "huge-dashed-hatched", {7, 22, 22, kHuge, 10000, 1, 1, kBlue, 2, 5}},
    {"Draw_Star_Polygon", "huge", {5, 22, 22, kHuge, 15, 3000, 0, 1, kBlue, 0, 0}},
    {"Draw_Stargram", "huge", {7, 22, 22, kHuge, 0, 0, 1, kBlue, 0, 0}},
    {"Draw_Polygon", "huge", {3, 0, 1, kBlue, 0, 0}, {-kHuge, -kHuge / 3, kHuge, 10, 20, kHuge}},
    {"Draw_Polygon", "huge-wide", {3, 0, 5, kBlue, 1, 0}, {-kHuge, -kHuge / 3, kHuge, 10, 20, kHuge}},
    {"Draw_Star_Polygon", "star", {5, 22, 22, 20, 8}},
    {"Draw_Star_Polygon", "inverted", {5, 22, 22, 8, 20, 0, 0, 1, kBlue, 2, 4}},
    {"Draw_Star_Polygon", "twelve", {12, 22, 22, 21, 12, 7500, 2, 1, 0x00FF00, 0, 0}},
    {"Draw_Stargram", "five", {5, 22, 22, 20}},
    {"Draw_Stargram", "six", {6, 22, 22, 20, 0, 0, 1, kBlue, 0, 0}},
    {"Draw_Stargram", "seven", {7, 22, 22, 20, 0, 0, 1, kBlue, 2, 5}},
    {"Draw_Stargram", "three", {3, 22, 22, 20, 20000, 1, 1, kBlue, 1, 0}},
    {"Draw_Polygon", "alternate", {5}, kStar},
    {"Draw_Polygon", "pen", {5, 0, 1, kBlue, 2, 3}, kStar},
    {"Draw_Polygon", "dotted", {5, 2, 1, kBlue, 1, 0}, kStar},
    {"Draw_Polygon", "two", {2, 0, 1, kBlue, 0, 0}, kStar},
    {"Draw_Polygon", "one", {1, 0, 1, kBlue, 0, 0}, kStar},
    {"Draw_Polygon", "clipped", {3, 0, 1, kBlue, 0, 0}, {-30, -5, 80, 20, 10, 70}},
    {"Draw_Polyline", "solid", {5}, kStar},
    {"Draw_Polyline", "width0", {5, 0, 0}, kStar},
    {"Draw_Polyline", "dot", {5, 2, 1}, kStar},
    {"Draw_Polyline", "dashdot", {5, 3, 1}, kStar},
    {"Draw_Polyline", "one", {1}, kStar},
    {"Draw_Polyline", "far", {2, 0, 1}, {-1000, -500, 1000, 700}},
    {"Draw_Rectangle", "box", {5, 5, 40, 30}},
    {"Draw_Rectangle", "reversed", {40, 30, 5, 5}},
    {"Draw_Rectangle", "outline", {5, 5, 40, 30, 0, 1, kBlue, 1, 0}},
    {"Draw_Rectangle", "hatched", {5, 5, 40, 30, 0, 1, kBlue, 2, 3}},
    {"Draw_Rectangle", "dashed", {5, 5, 40, 30, 1, 1, kBlue, 1, 0}},
    {"Draw_Rectangle", "dashdotdot", {3, 4, 41, 40, 4, 1, kBlue, 2, 1}},
    {"Draw_Rectangle", "dashed-filled", {5, 5, 40, 30, 1, 1, kBlue, 0, 0}},
    {"Draw_Rectangle", "dotted-hatched", {3, 4, 41, 40, 2, 1, kBlue, 2, 4}},
    {"Draw_Rectangle", "insideframe-wide", {5, 5, 40, 30, 6, 5, kBlue, 0, 0}},
    {"Draw_Ellipse", "insideframe-narrow", {5, 5, 11, 30, 6, 5, kBlue, 0, 0}},
    // Ellipse boxes just within the reach the system's layer draws, then
    // boxes of millions of pixels whose curve crosses the picture flat,
    // steep and diagonally (kFar is the corner of a box whose curve passes
    // the picture's top-left pixels at 45 degrees).
    {"Draw_Ellipse", "reach", {-32000, -32000, 32045, 32021, 0, 1, kBlue, 2, 4}},
    {"Draw_Ellipse", "reach-edge", {-32000, 10, 32045, 64021, 0, 1, kBlue, 0, 0}},
    {"Draw_Ellipse", "reach-edge-wide", {-32000, 10, 32045, 64021, 0, 7, kBlue, 0, 0}},
    {"Draw_Ellipse", "huge", {-kHuge, -kHuge, kHuge, kHuge, 0, 1, kBlue, 2, 4}},
    {"Draw_Ellipse", "huge-flat", {-1000000, 5, 1000000, 2000000, 0, 1, kBlue, 2, 3}},
    {"Draw_Ellipse", "huge-steep-dashed", {10, -1000000, 2000010, 1000000, 1, 1, kBlue, 1, 0}},
    {"Draw_Ellipse", "huge-nullpen", {-1000000, 5, 1000000, 2000000, 5, 1, kBlue, 2, 1}},
    {"Draw_Ellipse", "huge-diagonal", {-kFar, -kFar, kFar - 2000000, kFar - 2000000}},
    {"Draw_Ellipse", "huge-diagonal-reversed", {kFar - 2000000, kFar - 2000000, -kFar, -kFar, 0, 1, kBlue, 0, 0}},
    {"Draw_Ellipse", "huge-wide", {-kFar, -kFar, kFar - 2000000, kFar - 2000000, 0, 5, kBlue, 0, 0}},
    {"Draw_Ellipse", "huge-insideframe", {-kFar, -kFar, kFar - 2000000, kFar - 2000000, 6, 9, kBlue, 2, 5}},
    {"Draw_Ellipse", "huge-pen", {-kFar, -kFar, kFar - 2000000, kFar - 2000000, 0, 1000000, kBlue, 1, 0}},
    {"Draw_Rectangle", "insideframe", {5, 5, 40, 30, 6, 1, kBlue, 0, 0}},
    {"Draw_Rectangle", "onepixel", {5, 5, 6, 6, 0, 1, kBlue, 0, 0}},
    {"Draw_Rectangle", "line", {5, 5, 6, 30, 0, 1, kBlue, 0, 0}},
    {"Draw_Rectangle", "twobytwo", {5, 5, 7, 7}},
    {"Draw_Rectangle", "covering", {-20, -20, 60, 60, 0, 1, kBlue, 2, 2}},
    {"Draw_Rectangle", "huge", {-kHuge, -kHuge, kHuge, kHuge}},
    {"Draw_Circle", "r0", {22, 22, 0}},
    {"Draw_Circle", "r0-filled", {22, 22, 0, 1}},
    {"Draw_Circle", "r1", {22, 22, 1}},
    {"Draw_Circle", "r1-filled", {22, 22, 1, 1}},
    {"Draw_Circle", "r2", {22, 22, 2}},
    {"Draw_Circle", "r15", {22, 22, 15}},
    {"Draw_Circle", "r15-filled", {22, 22, 15, 7}},
    {"Draw_Circle", "clipped-filled", {40, 5, 20, 1}},
    {"Draw_Circle", "far", {22, 22, 100000}},
    {"Draw_Circle", "far-filled", {22, 100030, 100000, 1}},
    {"Draw_Frame", "frame", {5, 5, 30, 20}},
    {"Draw_Frame", "empty", {5, 5, 0, 0}},
    {"Draw_Frame", "negative", {30, 20, -20, -10}},
    {"Draw_Frame", "clipped", {-5, -5, 60, 60}},
    {"Draw_Flare_Line", "n1", {1, 22, 22, 15}},
    {"Draw_Flare_Line", "side", {8, 22, 22, 20, 0, 1, 10000}},
    {"Draw_Flare_Line", "long", {12, 22, 22, 100, 5000}},
    {"Draw_Flare_Line", "many", {360, 22, 22, 21, kOmit, 2, 400}},
};

std::size_t drawn_commands() {
  std::set<std::string> names;
  for (const DrawCall& d : kDrawCalls) names.insert(d.command);
  return names.size();
}

std::vector<Case> drawing_cases() {
  std::vector<Case> out;
  for (const DrawCall& d : kDrawCalls) {
    Case k;
    k.label = std::string(d.command) + "/" + d.what;
    k.command = d.command;
    k.screens = {{kActive, kDrawSide, 21}};
    k.active = kActive;
    if (!d.points.empty()) {
      CaseArray a{"points", d.points.size(), {}};
      for (std::size_t n = 0; n < d.points.size(); ++n) a.set.emplace_back(n, Value{Value::Kind::Plain, d.points[n]});
      k.arrays.push_back(a);
      k.args.push_back({CaseArg::Kind::Variable, 0, "points"});
    }
    for (const std::int32_t v : d.args)
      k.args.push_back(v == kOmit ? CaseArg{CaseArg::Kind::Omitted, 0, {}} : CaseArg{CaseArg::Kind::Value, v, {}});
    out.push_back(std::move(k));
  }
  return out;
}

}  // namespace
}  // namespace tessera::winrun

int main(int argc, char** argv) {
  using namespace tessera;
  using namespace tessera::winrun;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR (writes DIR/cases.txt and DIR/expected.txt)\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<Case> cases;
  int commands = 0;
  for (const CommandInfo& c : command_table()) {
    if (!compared(c)) continue;
    ++commands;
    for (Case& k : cases_of(c)) cases.push_back(std::move(k));
  }
  for (Case& k : drawing_cases()) cases.push_back(std::move(k));
  commands += static_cast<int>(drawn_commands());
  std::ofstream script(dir + "/cases.txt", std::ios::binary);
  write_cases(script, cases);
  std::ofstream expected(dir + "/expected.txt", std::ios::binary);
  for (const Case& k : cases) expected << run_case(k) << '\n';
  script.close();
  expected.close();
  if (!script || !expected) {
    std::fprintf(stderr, "tessera_wincases: cannot write %s\n", dir.c_str());
    return 1;
  }
  std::printf("windows cases: %d commands, %zu cases written to %s\n", commands, cases.size(), dir.c_str());
  return 0;
}
