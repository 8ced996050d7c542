// The native side of the Windows run: makes the cases from the command table
// (every command but those that draw through the device context or open a
// dialog) and writes them with the native library's results:
//
//   tessera_wincases DIR     writes DIR/cases.txt and DIR/expected.txt
//
// Each command is called on seeded square pictures with the arguments its rows
// give (as the standard contract tests do), then with each option, colour,
// gray mode, level, radius, amount, count, size and position changed one at a
// time, in parameters and in the fields of parameter arrays. A command that
// watches the Escape key is called with the key held, once with the window of
// the screen named for the abort in front and once with another one.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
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

// Drawing goes through the device context (compared with the drawing
// references instead) and the folder dialog waits for a person.
bool compared(const CommandInfo& c) {
  return c.family != family::kShapes.name && c.family != family::kFrames.name && c.family != family::kFolderDialog.name;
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
        CaseArray a{"v" + std::to_string(k.args.size()), kRoom, {}};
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
