// Every command of the command table through the runtime, with the call
// chosen by the fuzzer: small screens (1 x 1, odd widths, another size for
// screen 1, palette screens, ids that name no screen, either screen active),
// variables of exact capacities (maps of W x H elements and one either side,
// texts that end at their capacity), one variable now and then passed for
// several parameters, and integers at their extremes. The runtime's screens
// and variables are heap blocks of exactly their size, so the sanitizer's
// redzones are guard bytes on both sides of each. After the call: a refusal
// wrote to no screen or variable and repainted nothing, no working block is
// left, and a call on a picture under 64 x 64 took under a second of a
// release build's time. This build traces every comparison and checks every
// access, which makes the heaviest kernels some 80 times slower
// (Effect_Halo_RGB on 40 x 40 with a 41 x 41 kernel: 12.6 ms in a release
// build, a second here), so the bound here is eight seconds of processor
// time: still stricter than the second asked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "exports/command_table.hpp"
#include "host/alloc.hpp"
#include "host/status.hpp"

namespace {

using namespace tessera;

constexpr double kSecondsPerCall = 8.0;  // of processor time, in this build

struct Call {
  FuzzedDataProvider& in;
  Runtime& rt;
  int w, h;
  std::vector<std::string> names;  // every variable made

  std::int32_t value(Role role) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0: return std::numeric_limits<std::int32_t>::min();
      case 1: return std::numeric_limits<std::int32_t>::max();
      case 2: return in.ConsumeIntegral<std::int32_t>();
      case 3: return w;
      case 4: return h;
      case 5: return in.ConsumeIntegralInRange<std::int32_t>(0, 0xFFFFFF);
      default: break;
    }
    switch (role) {
      case Role::SourceScreen:
      case Role::SourceNotActive:
      case Role::Screen:
      case Role::AbortScreen: return in.PickValueInArray({0, 1, 3, 7, -1});
      case Role::Progress: return in.PickValueInArray({0, 0x30000});
      default: return in.ConsumeIntegralInRange(-3, 40);
    }
  }

  Arg variable(const ParamDesc& p) {
    if (!names.empty() && in.ConsumeIntegralInRange(0, 7) == 0)
      return Arg::var(names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]);
    if (in.ConsumeIntegralInRange(0, 31) == 0) return Arg::var("none");  // no such variable
    const std::string name = "v" + std::to_string(names.size());
    names.push_back(name);
    // Every capacity is told: a variable whose capacity the runtime does not
    // tell is the script's to size, and commands trust the sizes it passes
    // (a width of 2^31 - 1 included), so no size would be safe.
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const bool text = p.role == Role::TextInput || p.role == Role::TextOutput || p.role == Role::Scratch
                          ? in.ConsumeIntegralInRange(0, 7) != 0
                          : in.ConsumeIntegralInRange(0, 7) == 0;
    if (text) {
      const std::size_t capacity = in.ConsumeIntegralInRange<std::size_t>(1, 300);
      std::string initial = in.ConsumeRandomLengthString(capacity - 1);
      initial = initial.substr(0, initial.find('\0'));
      rt.text(name, capacity, initial);
      if (in.ConsumeBool() && !initial.empty() && initial.size() + 1 == capacity) {
        rt.bytes(name).back() = 'x';  // no NUL within the capacity
      }
    } else {
      std::size_t count = 0;
      if (p.role == Role::ParamArray) {
        count = p.fields.size() - std::min<std::size_t>(p.fields.size(), in.ConsumeIntegralInRange(0, 1));
      } else {
        switch (in.ConsumeIntegralInRange(0, 3)) {
          case 0: count = cells; break;
          case 1: count = cells + 1; break;
          case 2: count = cells > 0 ? cells - 1 : 0; break;
          default: count = in.ConsumeIntegralInRange<std::size_t>(0, 64); break;
        }
      }
      std::vector<std::int32_t> values(count);
      for (std::size_t k = 0; k < count; ++k)
        values[k] = p.role == Role::ParamArray && k < p.fields.size() ? value(p.fields[k].role)
                                                                      : in.ConsumeIntegralInRange(-2, 8);
      rt.int_array(name, std::move(values));
    }
    return Arg::var(name);
  }

  std::vector<std::vector<std::uint8_t>> snapshot() {
    std::vector<std::vector<std::uint8_t>> s;
    for (int id : {0, 1, 3}) {
      const auto b = rt.buffer(id);
      s.emplace_back(b.begin(), b.end());
      s.push_back({static_cast<std::uint8_t>(rt.screen(id)->current_color)});
    }
    for (const std::string& n : names) {
      const auto b = rt.bytes(n);
      s.emplace_back(b.begin(), b.end());
    }
    return s;
  }
};

bool is_refusal(const CommandInfo& c, std::int32_t status) {
  if (status >= 0 || status == kEscaped || (c.traits & kNegativeResults) != 0) return false;
  return status != kNoMemory || (c.traits & kWritesBeforeAllocating) == 0;
}

void fill(Runtime& rt, int id, FuzzedDataProvider& in) {
  auto b = rt.buffer(id);
  const std::uint8_t seed = in.ConsumeIntegral<std::uint8_t>();
  for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(seed * (k % 7) + (k / 3) % 5 * 51);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const long live = live_work_blocks();  // the sort buffer below is released at the end
  const auto commands = command_table();
  const CommandInfo& c = commands[in.ConsumeIntegralInRange<std::size_t>(0, commands.size() - 1)];
  const int w = in.ConsumeIntegralInRange(1, 40), h = in.ConsumeIntegralInRange(1, 40);
  Runtime rt;
  rt.add_screen(0, w, h);
  rt.add_screen(3, w, h);
  rt.add_screen(1, in.ConsumeBool() ? w : in.ConsumeIntegralInRange(1, 41), in.ConsumeBool() ? h : 1);
  for (int id : {0, 1, 3}) {
    fill(rt, id, in);
    if (in.ConsumeIntegralInRange(0, 15) == 0) rt.screen(id)->palette_mode = 1;
  }
  rt.set_active(in.PickValueInArray({0, 0, 3, 1}));
  rt.foreground_window = in.ConsumeBool() ? rt.window_of(in.PickValueInArray({0, 1, 3})) : 0;
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    rt.int_array("sorted", {5, 1, 4, 1, 3});
    rt.call("sort_val", {Arg::var("sorted")});
  }

  Call call{in, rt, w, h, {}};
  std::vector<Arg> args;
  for (const ParamDesc& p : c.params) {
    switch (p.fetch) {
      case Fetch::Variable: args.push_back(call.variable(p)); break;
      case Fetch::Int: args.push_back(Arg::val(call.value(p.role))); break;
      case Fetch::IntOr:
        args.push_back(in.ConsumeIntegralInRange(0, 3) == 0 ? Arg::omit() : Arg::val(call.value(p.role)));
        break;
      case Fetch::String: args.push_back(Arg::str(in.ConsumeRandomLengthString(40))); break;
    }
  }
  if (in.ConsumeIntegralInRange(0, 31) == 0 && !args.empty()) args.pop_back();  // a parameter missing

  const auto before = call.snapshot();
  const std::clock_t started = std::clock();
  const std::int32_t status = rt.call(c.name, args);
  const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
  if (is_refusal(c, status) && (call.snapshot() != before || !rt.repaints.empty())) {
    std::fprintf(stderr, "%s refused with %d and wrote\n", c.name, status);
    std::abort();
  }
  if (w * h < 64 * 64 && seconds > kSecondsPerCall) {
    std::fprintf(stderr, "%s took %.1f s on a %d x %d picture\n", c.name, seconds, w, h);
    std::abort();
  }
  rt.call("sort_bye", {});
  if (live_work_blocks() != live) {
    std::fprintf(stderr, "%s left a working block\n", c.name);
    std::abort();
  }
  return 0;
}
