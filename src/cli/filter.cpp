/*
 * Runs a chain of picture commands on one picture and writes the result. The words are first
 * parsed into steps, so a wrong chain ends with exit code 2 before any picture is read. One
 * runtime then serves the whole chain: the current picture sits in kSourceScreen, is copied to the
 * active screen before a command and copied back after it, which makes one command's result the
 * next one's input. Outputs left out by the user are only marked while parsing, since their size
 * depends on the picture, and are made just before the call.
 */
#include "cli/filter.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/folder_prompt.hpp"
#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/picture_io.hpp"
#include "cli/pipeline.hpp"
#include "cli/progress.hpp"
#include "host/parallel.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera::cli {
namespace {

// The chain's pictures: the source is screen 3 (kSourceScreen, the filters'
// default source), the active screen 0.
constexpr int kChainActiveScreen = 0;

// Takes an optional sign, then decimal or 0x digits, and accepts the text only if the digits run
// to its end; value is left alone on failure. So -0x10 gives -16, while 12a, an empty text and a
// bare 0x are refused.
bool parse_int(std::string_view text, std::int32_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  // The wide type lets the range be checked after the sign is applied: 2147483648 is refused, but
  // -2147483648 is taken.
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (negative) v = -v;
  // Hexadecimal colours up to 0xFFFFFFFF are taken as their 32-bit pattern.
  if (base == 16 && v > INT32_MAX && v <= UINT32_MAX) v -= std::int64_t{1} << 32;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// Turns one word into the argument at position k, by the way the command fetches it. The vectors
// of step must already have an entry for each parameter, which parse_step sees to.
bool parse_value(const CommandInfo& c, std::size_t k, std::string_view text, ChainStep& step, std::string& error) {
  const ParamDesc& p = c.params[k];
  const std::string where = std::string(c.name) + ": parameter " + p.name + ": ";
  if (text == "_") {
    // An output is marked here, not made, because its size is known only once the picture is. When
    // values are given instead, made stays false and those values are used.
    if (p.fetch == Fetch::Variable && tool_makes(p.role)) {
      step.made[k] = true;
      step.args[k] = Arg::var("arg" + std::to_string(k));
      return true;
    }
    if (p.fetch != Fetch::IntOr) {
      error = where + "has no default and cannot be omitted";
      return false;
    }
    step.args[k] = Arg::omit();
    return true;
  }
  switch (p.fetch) {
    case Fetch::Int:
    case Fetch::IntOr: {
      std::int32_t v = 0;
      if (!parse_int(text, v)) {
        error = where + "not an integer: " + std::string(text);
        return false;
      }
      step.args[k] = Arg::val(v);
      return true;
    }
    case Fetch::String: step.args[k] = Arg::str(std::string(text)); return true;
    case Fetch::Variable: {
      std::vector<std::int32_t> values;
      std::size_t start = 0;
      // The bound lets an empty last item reach parse_int, which refuses it. For "1,2" the items
      // start at 0 and 2, and start ends at 4, past the size 3; for "1," the second item starts at
      // 2, equal to the size, and is empty, so the list is an error.
      while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::int32_t v = 0;
        if (!parse_int(text.substr(start, comma - start), v)) {
          error = where + "not a comma-separated list of integers: " + std::string(text);
          return false;
        }
        values.push_back(v);
        start = comma + 1;
      }
      step.arrays[k] = std::move(values);
      step.args[k] = Arg::var("arg" + std::to_string(k));
      return true;
    }
  }
  return false;
}

}  // namespace

bool tool_makes(Role role) { return role == Role::MapOutput || role == Role::TextOutput || role == Role::Scratch; }

// All map outputs of a step get the same length, the largest area asked for. With a 64 x 64
// picture and a parameter array whose first two sizes are 100 and 50, that is max(4096, 5000) =
// 5000 entries, and a text gets 5000 x 128 + 65536 = 705536 bytes.
void make_outputs(Runtime& rt, const ChainStep& step, int width, int height) {
  constexpr std::size_t kTextBytesAPixel = 128, kTextRoom = 64 * 1024;
  std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::span<const ParamDesc> params = step.command->params;
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (params[k].role != Role::ParamArray || step.made[k]) continue;
    std::vector<std::int64_t> sizes;
    for (std::size_t f = 0; f < params[k].fields.size() && f < step.arrays[k].size() && sizes.size() < 2; ++f)
      if (params[k].fields[f].role == Role::Size) sizes.push_back(step.arrays[k][f]);
    // Zero or negative sizes leave the area found so far in force; a negative product would become
    // a huge count as size_t.
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[1] > 0)
      pixels = std::max(pixels, static_cast<std::size_t>(sizes[0] * sizes[1]));
  }
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (!step.made[k]) continue;
    const std::string& name = step.args[k].text;
    switch (params[k].role) {
      case Role::MapOutput: rt.int_array(name, pixels, 0); break;
      case Role::TextOutput: rt.text(name, pixels * kTextBytesAPixel + kTextRoom); break;
      default: rt.text(name, kTextRoom); break;
    }
  }
}

// Named words may come anywhere, and positional ones fill the gaps in fetch order: for parameters
// a, b, c the words b=2 1 3 give b 2, a 1 and c 3.
bool parse_step(const std::vector<std::string>& words, ChainStep& step, std::string& error) {
  if (words.empty()) {
    error = "empty command in the chain";
    return false;
  }
  step.command = find_command(words[0]);
  if (step.command == nullptr) {
    error = "no command named " + words[0] + " (see tessera list)";
    return false;
  }
  const CommandInfo& c = *step.command;
  const std::size_t n = c.params.size();
  step.args.assign(n, Arg::omit());
  step.arrays.assign(n, {});
  step.made.assign(n, false);
  std::vector<bool> given(n, false);
  std::size_t position = 0;
  for (std::size_t w = 1; w < words.size(); ++w) {
    const std::string& word = words[w];
    std::size_t k = n;
    std::string_view value = word;
    // Any '=' makes the word a named one, so a text value that contains '=' has to be given by
    // name. Only the first '=' splits; later ones stay in the value.
    if (const std::size_t eq = word.find('='); eq != std::string::npos) {
      const std::string name = word.substr(0, eq);
      for (std::size_t i = 0; i < n; ++i)
        if (name == c.params[i].name) k = i;
      if (k == n) {
        error = std::string(c.name) + ": no parameter named " + name + " (see tessera help " + c.name + ")";
        return false;
      }
      value = std::string_view(word).substr(eq + 1);
    } else {
      while (position < n && given[position]) ++position;
      if (position == n) {
        error = std::string(c.name) + ": too many parameters at " + word;
        return false;
      }
      k = position++;
    }
    // Only a named word can arrive here a second time, as the positional branch skips positions
    // already given.
    if (given[k]) {
      error = std::string(c.name) + ": parameter " + c.params[k].name + " given twice";
      return false;
    }
    given[k] = true;
    if (!parse_value(c, k, value, step, error)) return false;
  }
  // Settles what no word gave: an integer with a default stays omitted, a progress parameter gets
  // the tool's window, an output is marked to be made, and anything else is an error.
  for (std::size_t k = 0; k < n; ++k) {
    const ParamDesc& p = c.params[k];
    if (given[k] || p.fetch == Fetch::IntOr) continue;
    if (p.role == Role::Progress) {
      step.args[k] = Arg::val(kProgressWindow);  // the tool's progress bar
      continue;
    }
    if (p.fetch == Fetch::Variable && tool_makes(p.role)) {
      step.made[k] = true;
      step.args[k] = Arg::var("arg" + std::to_string(k));
      continue;
    }
    error = std::string(c.name) + ": parameter " + p.name + " is required (see tessera help " + c.name + ")";
    return false;
  }
  return true;
}

bool parse_chain(const std::vector<std::string>& words, std::vector<ChainStep>& steps, std::string& error) {
  std::vector<std::string> current;
  // The extra pass beyond the last word closes the last step, which has no "--" after it. A
  // leading, doubled or trailing "--" leaves current empty, and parse_step refuses that.
  for (std::size_t i = 0; i <= words.size(); ++i) {
    if (i < words.size() && words[i] != "--") {
      current.push_back(words[i]);
      continue;
    }
    ChainStep step;
    if (!parse_step(current, step, error)) return false;
    steps.push_back(std::move(step));
    current.clear();
  }
  return true;
}

// Returns 2 for a wrong command line and 1 when reading, a command or writing fails; for a stopped
// chain the code comes from report_stopped.
int run_filter(const FilterOptions& o) {
  std::vector<ChainStep> steps;
  std::string error;
  if (o.chain.empty()) {
    std::fprintf(stderr, "tessera: filter: no command given (see tessera list)\n");
    return 2;
  }
  if (!parse_chain(o.chain, steps, error)) {
    std::fprintf(stderr, "tessera: %s\n", error.c_str());
    return 2;
  }

  // The commands split their independent rows among this many threads; the
  // pictures are the same for every count.
  struct Workers {
    // Read before the constructor body sets the new count, so the destructor can put the old one
    // back on every return below.
    int saved = worker_count();
    explicit Workers(int n) { set_worker_count(n); }
    ~Workers() { set_worker_count(saved); }
  } workers(o.threads);

  Runtime rt;
  install_folder_prompt(rt);  // the folder dialog asks on the terminal
  if (!o.new_size.empty()) {
    int w = 0, h = 0;
    if (std::sscanf(o.new_size.c_str(), "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > io::kMaxSide ||
        h > io::kMaxSide || std::int64_t{w} * h > io::kMaxPixels) {
      std::fprintf(stderr, "tessera: --new %s: expected WxH, each side 1..%d\n", o.new_size.c_str(), io::kMaxSide);
      return 2;
    }
    rt.add_screen(kSourceScreen, w, h);
  } else {
    std::string title;
    std::optional<io::Picture> picture = read_input(o.input, title, error);
    if (!picture) {
      std::fprintf(stderr, "tessera: %s\n", error.c_str());
      return 1;
    }
    io::load_into_screen(rt, kSourceScreen, *picture);
  }
  // Taken once, because the made outputs and the progress bar of every step use this one size.
  const int w = rt.screen(kSourceScreen)->width, h = rt.screen(kSourceScreen)->height;
  rt.add_screen(kChainActiveScreen, w, h);
  rt.set_active(kChainActiveScreen);

  for (const ChainStep& step : steps) {
    const CommandInfo& c = *step.command;
    // The current picture is both the source and the active screen's content.
    rt.copy_screen(kSourceScreen, kChainActiveScreen);
    // The names argN go by position and so repeat from step to step in the one runtime; each step
    // therefore sets its variables right before its call.
    for (std::size_t k = 0; k < step.arrays.size(); ++k)
      if (step.args[k].kind == Arg::Kind::Variable && !step.made[k]) rt.int_array(step.args[k].text, step.arrays[k]);
    make_outputs(rt, step, w, h);

    bool escape_capable = c.abort == Abort::Plain;
    if (c.abort == Abort::Foreground) {
      // The window named for the abort is the one in front.
      for (std::size_t k = 0; k < c.params.size(); ++k) {
        if (c.params[k].role != Role::AbortScreen) continue;
        // An omitted abort window means the command's fallback. If no screen has that number,
        // escape_capable stays false for this call.
        const std::int32_t id = step.args[k].kind == Arg::Kind::Value ? step.args[k].value : c.params[k].fallback;
        if (rt.screen(id) != nullptr) {
          rt.foreground_window = rt.window_of(id);
          escape_capable = true;
        }
      }
    }
    ProgressBar bar(c.name, h);
    // Holds bar by reference, so the handler is taken away after the call, before bar goes out of
    // scope at the end of the step.
    rt.on_message = [&](const MessageRecord& m) {
      if (m.message == kProgressStepMessage) bar.step();
    };
    rt.escape_source = [] { return escape_requested(); };  // Ctrl-C is the Escape key
    set_escape_capable(escape_capable);
    const std::int32_t status = rt.call(c.name, step.args);
    set_escape_capable(false);
    rt.on_message = nullptr;
    bar.finish();
    // An error drops the whole chain: nothing is written, not even the result of the steps before.
    if (status != kDone && status != kEscaped) {
      std::fprintf(stderr, "tessera: %s returned %d (%s)\n", c.name, status, status_meaning(status));
      return 1;
    }
    // Passes the result on as the next command's source. After a stop no further command runs,
    // since both ways through the branch below return.
    rt.copy_screen(kChainActiveScreen, kSourceScreen);
    if (status == kEscaped) {  // the partial picture, with --keep-partial
      if (!keep_partial()) return report_stopped(c.name, false);
      if (!io::write_picture(o.output, io::picture_of_screen(rt, kChainActiveScreen), error)) {
        std::fprintf(stderr, "tessera: %s\n", error.c_str());
        return 1;
      }
      return report_stopped(c.name, true);
    }
  }
  if (!io::write_picture(o.output, io::picture_of_screen(rt, kChainActiveScreen), error)) {
    std::fprintf(stderr, "tessera: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tessera: %d x %d picture, %zu command%s, written to %s\n", w, h, steps.size(),
               steps.size() == 1 ? "" : "s", o.output.c_str());
  return 0;
}

}  // namespace tessera::cli
