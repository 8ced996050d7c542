// The drawing commands through the runtime, each on a 4000 x 3000 picture at
// a size that covers most of it, with OpenCV's drawing on the same picture
// beside them where it has a peer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/screen.hpp"
#include "support/bench_support.hpp"

#if TESSERA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tessera;

constexpr int kW = 4000, kH = 3000;

// One registered run: the command name handed to Runtime::call and its arguments in call order.
struct Case {
  const char* command;
  std::vector<Arg> args;
};

// Wraps each integer with Arg::val, for commands whose arguments are all plain numbers. Cases that
// name an array or leave an argument out spell their Arg list by hand.
std::vector<Arg> values(std::initializer_list<std::int32_t> v) {
  std::vector<Arg> out;
  for (std::int32_t x : v) out.push_back(Arg::val(x));
  return out;
}

// The runtime, the screen and the arrays are set up once per run, outside the timing. The screen
// is not cleared between iterations, so each call draws over the result of the one before.
void BM_Draw(benchmark::State& state, const Case& c) {
  Runtime rt;
  rt.add_screen(0, kW, kH);
  // Five x, y pairs. The count 5 passed by Draw_Polygon and Draw_Polyline must stay in step with
  // these ten numbers.
  rt.int_array("points", {100, 100, 3900, 300, 3500, 2900, 200, 2600, 2000, 1500});
  // Draw_1dotFrame refers to w and h by name, so both one-element arrays must exist before the
  // call.
  rt.int_array("w", {0});
  rt.int_array("h", {0});
  // Cases such as Draw_Circle and Draw_Frame pass no colour value, so the screen's colour is set
  // once before the loop.
  Screen_Set_Color(*rt.screen(0), 200, 40, 40);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rt.call(c.command, c.args));
    benchmark::ClobberMemory();
  }
}

// The round shapes use centre (2000, 1500) and radius 1450, which reaches from y 50 to y 2950 and
// leaves a margin of 50 on a picture 3000 high. The peers below repeat these numbers, so change
// both together.
const Case kCases[] = {
    {"Draw_Regular_Polygon", values({360, 2000, 1500, 1450, 0, 0, 1, 0xFF0000})},
    {"Draw_Star_Polygon", values({360, 2000, 1500, 1450, 1000, 0, 0, 1, 0xFF0000})},
    {"Draw_Stargram", values({359, 2000, 1500, 1450, 0, 0, 1, 0xFF0000})},
    {"Draw_Polygon", {Arg::var("points"), Arg::val(5), Arg::val(0), Arg::val(1), Arg::val(0xFF0000)}},
    {"Draw_Polyline", {Arg::var("points"), Arg::val(5), Arg::val(0), Arg::val(5)}},
    {"Draw_Rectangle", values({50, 50, 3950, 2950, 0, 1, 0xFF0000})},
    {"Draw_Ellipse", values({50, 50, 3950, 2950, 0, 1, 0xFF0000})},
    {"Draw_Circle", values({2000, 1500, 1450, 1})},
    {"Draw_Frame", values({50, 50, 3900, 2900})},
    {"Draw_Flare_Line", values({360, 2000, 1500, 1450, 0, 2, 300})},
    {"Draw_1dotFrame", {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::var("w"), Arg::var("h")}},
    {"Draw_Animation_DotFrame", values({3})},
};

// Initialising this constant runs the lambda before main, which registers the cases in time for
// the benchmark runner. kCases has to stay above it, since objects in one source file are
// initialised from top to bottom.
const int kRegistered = [] {
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("BM_") + c.command + "/4000x3000").c_str(), BM_Draw, c)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

#if TESSERA_HAVE_OPENCV
// Builds the same 360-corner shape as the Draw_Regular_Polygon case. Corner 0 is (2000, 50),
// straight above the centre, because y is 1500 minus 1450 times the cosine.
void BM_Peer_fillPoly(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(kW, kH);
  cv::Mat m = bench::as_mat(pic);
  std::vector<cv::Point> pts;
  for (int i = 0; i < 360; ++i)
    pts.emplace_back(static_cast<int>(2000 + 1450 * std::sin(i * 6.283185307179586 / 360)),
                     static_cast<int>(1500 - 1450 * std::cos(i * 6.283185307179586 / 360)));
  for (auto _ : state) {
    // The scalar is in blue, green, red order, so this is red 200 with green and blue 40.
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(40, 40, 200));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_fillPoly)->Name("BM_Peer_fillPoly/4000x3000")->Unit(benchmark::kMillisecond);

// Half axes 1950 and 1450 around the centre span x 50 to 3950 and y 50 to 2950, the box given to
// Draw_Ellipse.
void BM_Peer_ellipse(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(kW, kH);
  cv::Mat m = bench::as_mat(pic);
  for (auto _ : state) {
    cv::ellipse(m, cv::Point(2000, 1500), cv::Size(1950, 1450), 0, 0, 360, cv::Scalar(40, 40, 200), cv::FILLED);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_ellipse)->Name("BM_Peer_ellipse/4000x3000")->Unit(benchmark::kMillisecond);

void BM_Peer_rectangle(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(kW, kH);
  cv::Mat m = bench::as_mat(pic);
  for (auto _ : state) {
    // cv::rectangle fills both corner points too, so 50 to 3949 by 50 to 2949 is 3900 x 2900
    // pixels.
    cv::rectangle(m, cv::Point(50, 50), cv::Point(3949, 2949), cv::Scalar(40, 40, 200), cv::FILLED);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_rectangle)->Name("BM_Peer_rectangle/4000x3000")->Unit(benchmark::kMillisecond);

// Same centre and radius as the Draw_Circle case, filled.
void BM_Peer_circle(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(kW, kH);
  cv::Mat m = bench::as_mat(pic);
  for (auto _ : state) {
    cv::circle(m, cv::Point(2000, 1500), 1450, cv::Scalar(40, 40, 200), cv::FILLED);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_circle)->Name("BM_Peer_circle/4000x3000")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
