// The side-by-side table: each landed picture command, the table-art tool and
// the HTML writers at 640 x 480 and 4000 x 3000, beside the nearest OpenCV
// operation (one thread) and the copy floor (one plain copy of the picture),
// measured in this one process and printed as one table.
//
// Each time is the least of several runs (at least 3, and for at least 0.3 s
// in all): the machine may be shared, and the least run is the one least
// disturbed. Ratios compare the times of one run of this program.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "cli/picture_io.hpp"
#include "cli/table_art.hpp"
#include "host/parallel.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;
using Clock = std::chrono::steady_clock;

// The least time of one run of f, in milliseconds.
double least_ms(const std::function<void()>& f, int min_runs = 3, double min_total_ms = 300.0) {
  // This run is not timed, so every measurement costs one call of f more than the loop counts.
  f();  // warm: pages touched, tables built
  double least = 1e300, total = 0.0;
  // Both conditions must be met before the loop ends. An f of 200 ms stops after 3 runs, at 600
  // ms, while one of 25 ms needs 12 runs to reach 300 ms.
  for (int k = 0; k < min_runs || total < min_total_ms; ++k) {
    const auto t0 = Clock::now();
    f();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    least = std::min(least, ms);
    total += ms;
    // Caps the loop at 51 timed runs, so a very short f ends before the minimum total: at 1 ms a
    // run it stops after about 51 ms.
    if (k >= 50) break;
  }
  return least;
}

// One line of the table, with times in milliseconds. A zero in theirs means there is no peer, and
// floor is the copy time for the same picture size.
struct Row {
  std::string what, size, peer;
  double ours = 0, theirs = 0, floor = 0;
  std::string note;
};

// A runtime with the photo-like picture in screen 3 and an active screen 0.
struct Screens {
  Runtime rt;
  explicit Screens(const bench::OwnedPicture& p) {
    rt.add_screen(3, p.width, p.height);
    // Copies as many bytes as the picture holds, so the screen must be added with the same width
    // and height first.
    std::copy(p.bytes.begin(), p.bytes.end(), rt.buffer(3).begin());
    rt.add_screen(0, p.width, p.height);
    rt.set_active(0);
  }
  // Wraps plain integers as value arguments, in order. A non-zero status is only reported on
  // stderr, and the measurement goes on, so the row still appears in the table.
  void call(const char* command, std::vector<std::int32_t> values) {
    std::vector<Arg> args;
    for (const std::int32_t v : values) args.push_back(Arg::val(v));
    const std::int32_t status = rt.call(command, args);
    if (status != 0) std::fprintf(stderr, "%s returned %d\n", command, status);
  }
};

std::string size_name(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

void print(const std::vector<Row>& rows) {
  std::printf("%-34s %-10s %10s  %-30s %10s %9s %9s  %s\n", "command", "size", "ours ms", "nearest OpenCV peer",
              "peer ms", "ours/peer", "ours/copy", "");
  for (const Row& r : rows) {
    char peer_ms[32] = "-", ratio[32] = "-";
    // Guards the division. Rows without a peer keep the dash in both columns. A ratio above 1
    // means our command took longer than the peer.
    if (r.theirs > 0) {
      std::snprintf(peer_ms, sizeof peer_ms, "%.2f", r.theirs);
      std::snprintf(ratio, sizeof ratio, "%.2f", r.ours / r.theirs);
    }
    std::printf("%-34s %-10s %10.2f  %-30s %10s %9s %9.2f  %s\n", r.what.c_str(), r.size.c_str(), r.ours,
                r.peer.empty() ? "-" : r.peer.c_str(), peer_ms, ratio, r.ours / r.floor, r.note.c_str());
  }
}

}  // namespace

int main() {
  // Keeps the OpenCV peers on one thread, so that the ratios compare single-threaded work, apart
  // from the rows marked as threaded.
  cv::setNumThreads(1);
  std::vector<Row> rows;
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{4000, 3000}}) {
    const bench::OwnedPicture photo = bench::photo_like(w, h);
    const cv::Mat mat = bench::as_mat(photo);
    const std::string size = size_name(w, h);
    Screens s(photo);

    // The copy floor: one plain copy of the picture's buffer.
    std::vector<std::uint8_t> copy(photo.bytes.size());
    const double floor = least_ms([&] {
      std::memcpy(copy.data(), photo.bytes.data(), copy.size());
      // An empty assembly statement that takes the pointer and clobbers memory. The compiler must
      // assume the copy is read, so it keeps the memcpy.
      asm volatile("" ::"r"(copy.data()) : "memory");
    });
    rows.push_back({"copy floor (memcpy)", size, "", floor, 0, floor, ""});

    // Shared by the peers below. OpenCV keeps a matrix's memory when size and type already match,
    // so the untimed first run absorbs the allocation.
    cv::Mat gray, out, back;
    // Times our command and then its peer, one after the other, and appends a row. A null peer
    // makes an empty function, which gives 0 and so a dash in the table.
    const auto add = [&](std::string what, const std::function<void()>& ours, std::string peer,
                         const std::function<void()>& theirs, std::string note = "") {
      const double a = least_ms(ours);
      const double b = theirs ? least_ms(theirs) : 0.0;
      rows.push_back({std::move(what), size, std::move(peer), a, b, floor, std::move(note)});
    };
    const auto to_gray = [&] { cv::cvtColor(mat, gray, cv::COLOR_BGR2GRAY); };

    add(
        "Mono_Grayscale",
        [&] {
          s.call("Mono_Grayscale", {3, 0xFFFFFF, 0, 0});
        },
        "cvtColor BGR2GRAY+GRAY2BGR",
        [&] {
          to_gray();
          cv::cvtColor(gray, back, cv::COLOR_GRAY2BGR);
        });
    add(
        "Mono_TwoTone 1 block",
        [&] {
          s.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 1});
        },
        "BGR2GRAY+threshold OTSU",
        [&] {
          to_gray();
          // With the Otsu flag OpenCV works out the threshold itself and ignores the 0 passed
          // here.
          cv::threshold(gray, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        });
    add(
        "Mono_TwoTone 8 blocks",
        [&] {
          s.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 8});
        },
        "", nullptr);
    for (const int r : {1, 4, 16}) {
      const auto peer = [&, r] {
        to_gray();
        // The window side is 2r + 1, so radius 4 gives 9. That is always odd, as adaptiveThreshold
        // demands.
        cv::adaptiveThreshold(gray, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 2 * r + 1, 0);
      };
      const std::string peer_name = "BGR2GRAY+adaptiveThreshold " + std::to_string(2 * r + 1);
      add(
          "Mono_TwoTone_Average r=" + std::to_string(r),
          [&, r] {
            s.call("Mono_TwoTone_Average", {3, 0xFFFFFF, 0, 0, r});
          },
          peer_name, peer);
      // Uses the same peer as the average row, which is measured afresh here.
      add(
          "Mono_TwoTone_Laplacian r=" + std::to_string(r),
          [&, r] {
            s.call("Mono_TwoTone_Laplacian", {3, 0xFFFFFF, 0, 0, r});
          },
          peer_name, peer);
    }
    add(
        "HLS_Control 40,-20,30",
        [&] {
          s.call("HLS_Control", {3, 40, -20, 30, 0});
        },
        "cvtColor BGR2HLS+HLS2BGR",
        [&] {
          cv::cvtColor(mat, out, cv::COLOR_BGR2HLS);
          cv::cvtColor(out, back, cv::COLOR_HLS2BGR);
        });
    cv::Mat lut(1, 256, CV_8UC1);
    // An inverting table, where 0 gives 255. It does not reproduce the chrome curve. The peer only
    // shows what one table lookup per pixel costs.
    for (int v = 0; v < 256; ++v) lut.at<std::uint8_t>(v) = static_cast<std::uint8_t>(255 - v);
    add(
        "Mono_Chrome curve 3",
        [&] {
          s.call("Mono_Chrome", {3, 0xFFFFFF, 0, 0, 3});
        },
        "BGR2GRAY+LUT",
        [&] {
          to_gray();
          cv::LUT(gray, lut, out);
        });
    add(
        "Mono_Error_Diffusion",
        [&] {
          s.call("Mono_Error_Diffusion", {3, 0xFFFFFF, 0, 0, 0, 0});
        },
        "", nullptr);
    add(
        "Mono_PatternDither",
        [&] {
          s.call("Mono_PatternDither", {3, 0xFFFFFF, 0, 0, 0});
        },
        "", nullptr);
    add(
        "Mono_Outline",
        [&] {
          s.call("Mono_Outline", {3, 0xFFFFFF, 0, 0, 1});
        },
        "", nullptr);
    // Get_Color finds this array by name, so it must exist before the first call. It has one
    // integer per pixel.
    s.rt.int_array("colours", static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    cv::Mat lut216(1, 256, CV_8UC1);
    // Splits 0 to 255 into 6 levels spaced 51 apart. For v = 100, 600 / 256 is 2, giving 102; for
    // v = 255 the level is 5, giving 255.
    for (int v = 0; v < 256; ++v) lut216.at<std::uint8_t>(v) = static_cast<std::uint8_t>((v * 6 / 256) * 51);
    add(
        "Get_Color 216",
        [&] {
          // Goes to the runtime directly, because Screens::call can pass only values and this
          // command takes a named array.
          s.rt.call("Get_Color", {Arg::val(3), Arg::val(216), Arg::val(0), Arg::var("colours")});
        },
        "LUT (6 levels)", [&] { cv::LUT(mat, lut216, out); });

    // The split commands with 8 workers (the tool's --threads 8), against the
    // same peer on one thread.
    if (w * h > 1000000) {
      set_worker_count(8);
      add(
          "Mono_Grayscale, 8 threads",
          [&] {
            s.call("Mono_Grayscale", {3, 0xFFFFFF, 0, 0});
          },
          "", nullptr);
      add(
          "Mono_TwoTone 1 block, 8 threads",
          [&] {
            s.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 1});
          },
          "", nullptr);
      add(
          "Mono_TwoTone_Average r=4, 8 thr.",
          [&] {
            s.call("Mono_TwoTone_Average", {3, 0xFFFFFF, 0, 0, 4});
          },
          "", nullptr);
      add(
          "HLS_Control 40,-20,30, 8 threads",
          [&] {
            s.call("HLS_Control", {3, 40, -20, 30, 0});
          },
          "", nullptr);
      add(
          "Get_Color 216, 8 threads",
          [&] {
            s.rt.call("Get_Color", {Arg::val(3), Arg::val(216), Arg::val(0), Arg::var("colours")});
          },
          "", nullptr);
      // Back to one worker, so that the table-art rows below are not measured with 8.
      set_worker_count(1);
    }

    // The table-art tool on the picture as a file, as a user runs it.
    char dir_template[] = "/tmp/tessera-side-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array, not
    // a string literal.
    const std::filesystem::path dir = mkdtemp(dir_template);
    std::string error;
    if (!io::write_picture(dir / "photo.bmp", io::picture_of_screen(s.rt, 3), error))
      std::fprintf(stderr, "%s\n", error.c_str());
    const auto tool = [&](int plan) {
      cli::TableArtOptions o;
      o.input = (dir / "photo.bmp").string();
      o.output = (dir / "photo.html").string();
      o.plan = plan;
      // Captures the options by value, because o is gone by the time the returned function runs.
      return [o] {
        // The tool's summary line would break up the table.
        std::fflush(stderr);
        // Descriptor 2 is saved and pointed at /dev/null, then restored after the run. The flush
        // above comes first so that text already buffered still reaches the real stderr. Error
        // messages from the tool are hidden as well.
        const int saved = dup(2), null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        cli::run_table_art(o);
        dup2(saved, 2);
        // Both extra descriptors are closed in each run, or repeated runs would use up the
        // process's limit.
        close(null);
        close(saved);
      };
    };
    const int tool_runs = w * h > 1000000 ? 1 : 3;
    const auto tool_row = [&](const char* what, int plan) {
      // A minimum total of 0 leaves the run count alone to end the loop: one timed run for the
      // large picture and three for the small one, after the untimed run.
      const double ms = least_ms(tool(plan), tool_runs, 0.0);
      // Both plans write to the same file, so the size is read before the next row overwrites it.
      const auto bytes = std::filesystem::file_size(dir / "photo.html");
      char note[64];
      // Bytes / 1e3 / ms equals megabytes per second: 50,000,000 bytes in 200 ms is a 50 MB page
      // at 250 MB/s.
      std::snprintf(note, sizeof note, "%.0f MB page, %.0f MB/s", bytes / 1e6, bytes / 1e3 / ms);
      rows.push_back({what, size, "", ms, 0, floor, note});
    };
    tool_row("tessera table-art (auto)", cli::kAutoPlan);
    tool_row("tessera table-art --plan 8", 8);
    std::filesystem::remove_all(dir);
  }
  // Rows are held until both sizes are done, so messages printed while measuring can't fall
  // between the table's lines.
  print(rows);
  return 0;
}
