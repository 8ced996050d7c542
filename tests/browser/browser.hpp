// Pages drawn by a real browser: headless Chromium renders HTML files to PNG
// screenshots of an exact viewport size, and the screenshots are read back as
// pictures. Header only, so any test can include it.
//
// Usage:
//   const std::filesystem::path chromium = browser::find_chromium();  // empty: none found
//   std::vector<browser::Shot> shots{{dir / "page.html", dir / "page.png", 320, 200}};
//   std::vector<browser::Rendered> out = browser::render(chromium, shots);
//   if (!out[0].error.empty()) FAIL() << out[0].error;
//   std::uint32_t c = browser::rgb_at(out[0].picture, x, y);  // 0xRRGGBB, y from the top
//
//   // Hundreds of pages: each in a frame of its size, a few browsers in all.
//   std::vector<browser::Frame> frames{{dir / "page.html", 320, 200}, ...};
//   std::vector<browser::Rendered> pages = browser::render_framed(chromium, frames, dir);
//
// The browser is $TESSERA_CHROMIUM when set, otherwise the first "chromium"
// on PATH. Every page gets its own browser process with a fresh profile
// directory (removed afterwards) and a time limit, so a hung browser fails
// the test instead of stalling it; several pages are drawn at once. The
// browser's own messages go to a log file beside the screenshot, and a
// failure's message ends with the log's last lines.
//
// Viewport: a headless browser window keeps room for its tab strip and
// toolbar at some window heights (a 180 x 100 window showed the page in
// 180 x 13 pixels), while the screenshot is always cut to the window size, so
// the rest of the picture came out blank. Kiosk mode gives the page the whole
// screen, and a virtual screen of exactly the viewport size (--screen-info)
// makes that width x height CSS pixels at one device pixel each.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/picture_io.hpp"
#include "host/pixels.hpp"

extern char** environ;

namespace tessera::browser {

namespace fs = std::filesystem;

// One program run: its arguments (argv[0] a path) and where its standard
// output and error go.
struct Process {
  std::vector<std::string> argv;
  fs::path log;
};

struct Outcome {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;   // when it exited
  int signal = 0;       // when a signal ended it
  std::string failure;  // why it did not start
};

inline bool succeeded(const Outcome& o) { return o.started && !o.timed_out && o.signal == 0 && o.exit_code == 0; }

inline std::string describe(const Outcome& o) {
  if (!o.started) return "did not start: " + o.failure;
  if (o.timed_out) return "timed out";
  if (o.signal != 0) return "ended by signal " + std::to_string(o.signal);
  return "exit code " + std::to_string(o.exit_code);
}

// The last lines of a log file, for failure messages.
inline std::string log_tail(const fs::path& log, std::size_t lines = 12) {
  std::ifstream in(log);
  std::vector<std::string> kept;
  for (std::string line; std::getline(in, line);) {
    kept.push_back(line);
    if (kept.size() > lines) kept.erase(kept.begin());
  }
  std::string out;
  for (const std::string& line : kept) out += "\n    " + line;
  return out;
}

// Starts p in a process group of its own, stdin from /dev/null, output to its
// log. Returns the process id, or -1 with o.failure set.
inline pid_t spawn(const Process& p, Outcome& o) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, p.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> argv;
  for (const std::string& a : p.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    o.failure = p.argv[0] + ": " + std::generic_category().message(rc);
    return -1;
  }
  o.started = true;
  return pid;
}

// Runs every process, at most `parallel` at a time, each within `limit`. A
// process still running at its limit is killed with its whole group; after a
// normal end the group is killed too, so no helper it left behind survives
// it. The leader is reaped only after that, which keeps the group's id from
// being reused meanwhile.
inline std::vector<Outcome> run_all(std::span<const Process> processes, int parallel, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  struct Running {
    std::size_t index;
    pid_t pid;
    Clock::time_point deadline;
  };
  std::vector<Outcome> outcomes(processes.size());
  std::vector<Running> running;
  std::size_t next = 0;
  while (next < processes.size() || !running.empty()) {
    while (next < processes.size() && static_cast<int>(running.size()) < std::max(parallel, 1)) {
      const pid_t pid = spawn(processes[next], outcomes[next]);
      if (pid > 0) running.push_back({next, pid, Clock::now() + limit});
      ++next;
    }
    bool any_ended = false;
    for (auto it = running.begin(); it != running.end();) {
      Outcome& o = outcomes[it->index];
      siginfo_t info{};
      const bool ended =
          waitid(P_PID, static_cast<id_t>(it->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == it->pid;
      if (!ended && Clock::now() < it->deadline) {
        ++it;
        continue;
      }
      o.timed_out = !ended;
      kill(-it->pid, SIGKILL);
      int status = 0;
      waitpid(it->pid, &status, 0);
      if (!o.timed_out) {
        if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
      }
      it = running.erase(it);
      any_ended = true;
    }
    if (!any_ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return outcomes;
}

// How many browsers to run at once: half the processors, at most eight.
inline int default_parallel() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u)); }

inline bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// $TESSERA_CHROMIUM when set (returned as given, so a wrong setting shows up
// as a failure to start), otherwise "chromium" on PATH; empty when neither.
inline fs::path find_chromium() {
  if (const char* chosen = std::getenv("TESSERA_CHROMIUM"); chosen != nullptr && *chosen != '\0') return chosen;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / "chromium";
    if (executable(candidate)) return candidate;
  }
  return {};
}

// file:// URL of an absolute path, bytes outside the unreserved set and '/'
// percent-encoded.
inline std::string file_url(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : fs::absolute(path).string()) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

// A fresh empty directory under the system's temporary directory.
inline fs::path make_temp_dir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A page to draw, where its screenshot goes, and the viewport in CSS pixels
// (one device pixel each).
struct Shot {
  fs::path page;
  fs::path png;
  int width = 0;
  int height = 0;
};

struct Rendered {
  io::Picture picture;  // the screenshot, width x height
  std::string error;    // empty when the page was drawn and read back
};

// The browser's command line for one shot.
inline std::vector<std::string> chromium_command(const fs::path& chromium, const Shot& s, const fs::path& profile) {
  const std::string w = std::to_string(s.width), h = std::to_string(s.height);
  std::vector<std::string> argv = {chromium.string(),
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.string(),
                                   "--hide-scrollbars",
                                   "--force-device-scale-factor=1",
                                   "--window-size=" + w + "," + h,
                                   "--kiosk",
                                   "--screen-info={0,0 " + w + "x" + h + "}",
                                   "--screenshot=" + s.png.string()};
  // The browser refuses to run as root inside its sandbox.
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back(file_url(s.page));
  return argv;
}

// Draws every page and reads its screenshot back, checking its size.
inline std::vector<Rendered> render(const fs::path& chromium, std::span<const Shot> shots,
                                    std::chrono::milliseconds limit = std::chrono::seconds(60),
                                    int parallel = default_parallel()) {
  std::vector<Rendered> out(shots.size());
  std::vector<Process> processes(shots.size());
  std::vector<fs::path> profiles(shots.size());
  for (std::size_t i = 0; i < shots.size(); ++i) {
    profiles[i] = make_temp_dir("tessera-chromium-profile-");
    std::error_code ec;
    fs::remove(shots[i].png, ec);
    processes[i] = {chromium_command(chromium, shots[i], profiles[i]), fs::path(shots[i].png.string() + ".log")};
  }
  const std::vector<Outcome> outcomes = run_all(processes, parallel, limit);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    std::error_code ec;
    if (!profiles[i].empty()) fs::remove_all(profiles[i], ec);
    const Shot& s = shots[i];
    const std::string what = "browser drawing " + s.page.string();
    if (profiles[i].empty()) {
      out[i].error = what + ": cannot create a profile directory";
    } else if (!succeeded(outcomes[i])) {
      out[i].error = what + ": " + describe(outcomes[i]) + log_tail(processes[i].log);
    } else if (std::optional<io::Picture> p = io::read_picture(s.png, out[i].error); !p) {
      out[i].error = what + ": no screenshot: " + out[i].error + log_tail(processes[i].log);
    } else if (p->width != s.width || p->height != s.height) {
      out[i].error = what + ": screenshot is " + std::to_string(p->width) + " x " + std::to_string(p->height) +
                     ", viewport asked " + std::to_string(s.width) + " x " + std::to_string(s.height);
    } else {
      out[i].picture = std::move(*p);
    }
  }
  return out;
}

// Colour 0xRRGGBB of pixel (x, y), y counted from the top.
inline std::uint32_t rgb_at(const io::Picture& p, int x, int y) {
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(p.height - 1 - y) * row_stride(p.width) + 3 * x;
  return pixel_rgb(p.pixels.data() + offset);
}

// The part of a picture at (x, y), y from the top, of width x height pixels.
inline io::Picture crop(const io::Picture& p, int x0, int y0, int width, int height) {
  io::Picture out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(width)) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      put_pixel_rgb(out.pixels.data() + static_cast<std::ptrdiff_t>(height - 1 - y) * row_stride(width) + 3 * x,
                    rgb_at(p, x0 + x, y0 + y));
  return out;
}

// Many pages in few browsers: each page is shown in a frame of its own size,
// and the frames are laid out on sheets that one browser each draws. A frame
// is a viewport of exactly its size (its page's layout, margins and
// scrolling as in a window of that size), so a page looks in it as it looks
// alone; the test "FramesShowPagesAsWindowsDo" holds the two side by side.
struct Frame {
  fs::path page;
  int width = 0;
  int height = 0;
};

// Room on a sheet; a frame wider than this gets a sheet as wide as itself.
inline constexpr int kSheetWidth = 1600;
inline constexpr int kSheetHeight = 1600;

// Draws every page in its frame, sheets written to dir, and cuts each frame's
// picture out of its sheet's screenshot. A browser draws the frames of its
// sheet one after the other (they share one renderer), so the frames are
// spread over about twice as many sheets as browsers run at once.
inline std::vector<Rendered> render_framed(const fs::path& chromium, std::span<const Frame> frames, const fs::path& dir,
                                           std::chrono::milliseconds limit = std::chrono::seconds(60),
                                           int parallel = default_parallel()) {
  struct Place {
    std::size_t sheet;
    int x, y;
  };
  std::vector<Place> places(frames.size());
  std::vector<Shot> sheets;
  std::vector<std::string> markup;
  const std::size_t per_sheet =
      std::max<std::size_t>(1, (frames.size() + 2 * std::max(parallel, 1) - 1) / (2 * std::max(parallel, 1)));
  int x = 0, y = 0, shelf = 0;
  std::size_t on_sheet = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    if (x > 0 && x + f.width > kSheetWidth) {  // next shelf
      x = 0;
      y += shelf + 1;
      shelf = 0;
    }
    if (sheets.empty() || on_sheet == per_sheet || (y > 0 && y + f.height > kSheetHeight)) {  // next sheet
      const fs::path page = dir / ("sheet-" + std::to_string(sheets.size()) + ".html");
      sheets.push_back({page, fs::path(page.string() + ".png"), 1, 1});
      markup.push_back(
          "<!DOCTYPE html>\n<html><head><style>html,body{margin:0}"
          "iframe{position:absolute;border:0;margin:0;padding:0}</style></head><body>\n");
      x = y = shelf = 0;
      on_sheet = 0;
    }
    ++on_sheet;
    Shot& sheet = sheets.back();
    places[i] = {sheets.size() - 1, x, y};
    markup.back() += "<iframe scrolling=\"no\" src=\"" + file_url(f.page) + "\" style=\"left:" + std::to_string(x) +
                     "px;top:" + std::to_string(y) + "px;width:" + std::to_string(f.width) +
                     "px;height:" + std::to_string(f.height) + "px\"></iframe>\n";
    sheet.width = std::max(sheet.width, x + f.width);
    sheet.height = std::max(sheet.height, y + f.height);
    x += f.width + 1;
    shelf = std::max(shelf, f.height);
  }
  std::vector<Rendered> out(frames.size());
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    std::ofstream file(sheets[s].page, std::ios::binary);
    file << markup[s] << "</body></html>\n";
    if (!file.flush()) {
      for (std::size_t i = 0; i < frames.size(); ++i)
        if (places[i].sheet == s) out[i].error = "cannot write " + sheets[s].page.string();
    }
  }
  const std::vector<Rendered> shots = render(chromium, sheets, limit, parallel);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!out[i].error.empty()) continue;
    const Rendered& shot = shots[places[i].sheet];
    if (!shot.error.empty()) {
      out[i].error = shot.error;
      continue;
    }
    out[i].picture = crop(shot.picture, places[i].x, places[i].y, frames[i].width, frames[i].height);
  }
  return out;
}

}  // namespace tessera::browser
