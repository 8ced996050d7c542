// The edge commands through the runtime, as a script calls them (gray
// conversion, clear, strengths, clean-up and painting included), at their
// defaults and at a large radius, each beside its nearest OpenCV operation on
// one thread (gray conversion included there too).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "support/bench_support.hpp"

#if TESSERA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tessera;

// The command is kept as a bare pointer and its text is not copied, so it must point at storage
// that outlives the case. This is why edge_case returns string literals and never the c_str() of
// its parameter.
struct EdgeCase {
  const char* command;
  std::vector<Arg> args;
};

// range(2) selects the case: 0 the defaults, 1 a large radius.
EdgeCase edge_case(const std::string& command, bool large) {
  // Arguments are matched by position. An omitted one holds its place, so that a later value lands
  // at the right index.
  const Arg o = Arg::omit();
  auto v = [](std::int32_t x) { return Arg::val(x); };
  if (command == "Edge_Sobel") return {"Edge_Sobel", {}};
  if (command == "Edge_Sobel_EX") return {"Edge_Sobel_EX", {o, o, o, o, v(large ? 7 : 1)}};
  // These five commands differ only in where the radius stands and in whether a further value
  // follows it, so they share one branch.
  if (command == "Edge_Laplacian_EX" || command == "Edge_Laplacian_RGB_EX" || command == "Edge_Average_Move" ||
      command == "Edge_Laplacian_of_Gaussian2" || command == "Edge_Laplacian_of_Gaussian2_RGB") {
    const std::size_t radius_at = command == "Edge_Average_Move" ? 5 : 4;
    // The list ends at the radius. Edge_Average_Move gets five omitted arguments and the radius at
    // index 5; the others get four and the radius at index 4.
    std::vector<Arg> args(radius_at + 1, o);
    args[radius_at] = v(large ? 16 : 1);
    // The prefix matches both the plain and the RGB name. Their list grows from five to nine
    // entries, the new ones omitted, and the last, index 8, is set to 1000 or 5000.
    if (command.starts_with("Edge_Laplacian_of_Gaussian2")) {
      args.resize(9, o);
      args[8] = v(large ? 5000 : 1000);
    }
    // Turns the matched name back into a literal, since the parameter's own text may be gone once
    // the case is used.
    return {command == "Edge_Laplacian_EX"             ? "Edge_Laplacian_EX"
            : command == "Edge_Laplacian_RGB_EX"       ? "Edge_Laplacian_RGB_EX"
            : command == "Edge_Average_Move"           ? "Edge_Average_Move"
            : command == "Edge_Laplacian_of_Gaussian2" ? "Edge_Laplacian_of_Gaussian2"
                                                       : "Edge_Laplacian_of_Gaussian2_RGB",
            args};
  }
  // Nine arguments: index 4 is 1000 or 4000, index 5 is 1 or 4, and index 8 is an explicit 0 in
  // both cases.
  if (command == "Edge_Canny" || command == "Edge_Canny_Bold")
    return {command == "Edge_Canny" ? "Edge_Canny" : "Edge_Canny_Bold",
            {o, o, o, o, v(large ? 4000 : 1000), v(large ? 4 : 1), o, o, v(0)}};
  // The names are compared whole, so the commands ending in 2 cannot land here. Index 4 is 1 or 5
  // and index 8 is 1000 or 2000.
  if (command == "Edge_Laplacian_of_Gaussian" || command == "Edge_Laplacian_of_Gaussian_RGB")
    return {command == "Edge_Laplacian_of_Gaussian" ? "Edge_Laplacian_of_Gaussian" : "Edge_Laplacian_of_Gaussian_RGB",
            {o, o, o, o, v(large ? 5 : 1), o, o, o, v(large ? 2000 : 1000)}};
  if (command == "Edge_UnsharpMask")
    return {"Edge_UnsharpMask", {o, o, o, o, v(large ? 5000 : 1000), v(large ? 16 : 1)}};
  if (command == "Edge_Diff") return {"Edge_Diff", {}};
  if (command == "Edge_Range") return {"Edge_Range", {o, o, o, o, v(large ? 16 : 1)}};
  if (command == "Edge_KORVANEL") return {"Edge_KORVANEL", {o, o, o, o, v(large ? 16 : 1)}};
  // Every name not matched above ends here, and of those registered below only Edge_KORVANEL_RGB
  // does. A command added to the EDGE_BENCH list needs its own branch, or its benchmark would time
  // this one under the wrong label.
  return {"Edge_KORVANEL_RGB", {o, o, o, o, v(large ? 16 : 1)}};
}

// Puts the photo in buffer 3, makes screen 0 the active one and times only the call. The arguments
// are built once before the loop, so string comparisons and list building stay out of the figures.
void run_command(benchmark::State& state, const std::string& command) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bench::OwnedPicture pic = bench::photo_like(w, h);
  Runtime rt;
  rt.add_screen(0, w, h);
  rt.add_screen(3, w, h);
  rt.set_active(0);
  // Copies the picture's whole byte buffer in one go. This relies on screen 3 having the same
  // width, height and row layout as the picture, which is why both are made from the same w and h.
  std::memcpy(rt.buffer(3).data(), pic.bytes.data(), pic.bytes.size());
  const EdgeCase c = edge_case(command, state.range(2) != 0);
  for (auto _ : state) {
    const std::int32_t status = rt.call(c.command, c.args);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
}

// The name serves twice: pasted into the function name and, as a string, as the command that
// edge_case looks up. The two products give four runs per command: each picture size with large 0
// and 1.
#define EDGE_BENCH(NAME)                                                 \
  void BM_##NAME(benchmark::State& state) { run_command(state, #NAME); } \
  BENCHMARK(BM_##NAME)                                                   \
      ->ArgNames({"w", "h", "large"})                                    \
      ->ArgsProduct({{640}, {480}, {0, 1}})                              \
      ->ArgsProduct({{4000}, {3000}, {0, 1}})                            \
      ->Unit(benchmark::kMillisecond);

EDGE_BENCH(Edge_Sobel)
EDGE_BENCH(Edge_Sobel_EX)
EDGE_BENCH(Edge_Laplacian_EX)
EDGE_BENCH(Edge_Laplacian_RGB_EX)
EDGE_BENCH(Edge_Canny)
EDGE_BENCH(Edge_Canny_Bold)
EDGE_BENCH(Edge_Laplacian_of_Gaussian)
EDGE_BENCH(Edge_Laplacian_of_Gaussian_RGB)
EDGE_BENCH(Edge_Laplacian_of_Gaussian2)
EDGE_BENCH(Edge_Laplacian_of_Gaussian2_RGB)
EDGE_BENCH(Edge_Diff)
EDGE_BENCH(Edge_Range)
EDGE_BENCH(Edge_KORVANEL)
EDGE_BENCH(Edge_KORVANEL_RGB)
EDGE_BENCH(Edge_Average_Move)
EDGE_BENCH(Edge_UnsharpMask)

#if TESSERA_HAVE_OPENCV

// The peers: gray conversion, then the operation; large = 1 uses the widest
// kernel OpenCV offers for it (Sobel and Laplacian 7, Gaussian 11 x 11, a
// 33 x 33 box).
template <typename Op>
void run_peer(benchmark::State& state, Op op) {
  const bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const cv::Mat src = bench::as_mat(pic);
  const bool large = state.range(2) != 0;
  // Both matrices live outside the loop, so OpenCV allocates them in the first iteration and
  // reuses them while size and type stay the same.
  cv::Mat gray, out;
  for (auto _ : state) {
    cv::cvtColor(src, gray, cv::COLOR_BGR2GRAY);
    op(gray, out, large);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
}

// The body is taken as variadic arguments because commas inside braces still split macro
// arguments; __VA_ARGS__ puts them back together. The lambda captures nothing, so a body can use
// only gray, out and large.
#define PEER_BENCH(NAME, ...)                                                            \
  void BM_Peer_##NAME(benchmark::State& state) {                                         \
    run_peer(state, [](const cv::Mat& gray, cv::Mat& out, bool large) { __VA_ARGS__; }); \
  }                                                                                      \
  BENCHMARK(BM_Peer_##NAME)                                                              \
      ->ArgNames({"w", "h", "large"})                                                    \
      ->ArgsProduct({{640}, {480}, {0, 1}})                                              \
      ->ArgsProduct({{4000}, {3000}, {0, 1}})                                            \
      ->Unit(benchmark::kMillisecond);

// The two gradients are computed as floats because cv::magnitude accepts only floating-point
// input. The kernel side is 3, or 7 when large.
PEER_BENCH(Sobel_magnitude, {
  cv::Mat gx, gy;
  const int k = large ? 7 : 3;
  cv::Sobel(gray, gx, CV_32F, 1, 0, k);
  cv::Sobel(gray, gy, CV_32F, 0, 1, k);
  cv::magnitude(gx, gy, out);
})
PEER_BENCH(Laplacian, { cv::Laplacian(gray, out, CV_16S, large ? 7 : 3); })
PEER_BENCH(Canny, { cv::Canny(gray, out, 20, 60, large ? 7 : 3); })
PEER_BENCH(GaussianBlur_Laplacian, {
  cv::Mat blurred;
  const int k = large ? 11 : 3;
  cv::GaussianBlur(gray, blurred, cv::Size(k, k), large ? 5.0 : 1.0);
  cv::Laplacian(blurred, out, CV_16S, 3);
})
PEER_BENCH(blur, { cv::blur(gray, out, large ? cv::Size(33, 33) : cv::Size(3, 3)); })

#endif

}  // namespace
