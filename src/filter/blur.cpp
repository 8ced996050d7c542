/*
 * Blurs with a horizontal pass into an intermediate picture and a vertical pass out of it; two of
 * the three filters then combine each vertical mean with the source value. run_blur drives the
 * commands: it fetches the parameters, checks the screen, has blur_work fill a BlurWork, runs the
 * kernel on it and repaints. The kernels rely on the table and sums that blur_work left there.
 */
#include "filter/blur.hpp"

#include <algorithm>

#include "host/frame.hpp"
#include "host/vectorize.hpp"

namespace tessera::filter {
namespace {

// stored() as selects the compiler can turn into vector lanes (v is never
// NaN: a mean of bytes, mixed with finite factors).
inline std::uint8_t stored_without_branches(double v) {
  // Clamped before the cast, because converting a double that int cannot hold is undefined.
  const double low = v < 0 ? 0.0 : v;
  return static_cast<std::uint8_t>(static_cast<int>(low > 255 ? 255.0 : low));
}

// Both passes over the three channels; out(source value, b) stores one
// value. The vertical means of a row are taken whole, then stored.
template <typename Out>
TESSERA_VECTORIZE void two_passes(ConstPixelView src, PixelView dst, BlurWork& w, Out&& out) {
  const PixelView mid = w.mid.view;
  gauss_pass_horizontal_rgb(src, mid, w.table, w.row_sums());
  const std::size_t cells = static_cast<std::size_t>(src.width) * 3;
  double* means = w.means();
  for (int y = 0; y < src.height; ++y) {
    gauss_row_vertical_rgb(as_const(mid), w.table, VerticalTaps::MemoryOrder, w.column_sums(), y, means);
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    // The row's means are complete and s[j] is read before d[j] is written, so src and dst may be
    // the same picture.
    for (std::size_t j = 0; j < cells; ++j) d[j] = out(s[j], means[j]);
  }
}

}  // namespace

bool blur_work(ConstPixelView src, std::int32_t sigma_thousandths, std::int64_t r, BlurWork& w) {
  w.mid = intermediate_picture(src);
  if (!w.mid) return false;
  // Two pixels of one row or column are at most the longer side less 1 apart, which is the limit
  // passed here.
  w.table = gauss_table(gauss_sigma(sigma_thousandths), r, std::max(src.width, src.height) - 1);
  if (!w.table) return false;
  // One block for three arrays, in the order the BlurWork accessors assume: for 100 x 50 the row
  // sums take 0..99, the column sums 100..149 and the means 150..449, 450 doubles in all.
  w.sums = work_alloc<double>(4 * static_cast<std::size_t>(src.width) + static_cast<std::size_t>(src.height));
  if (!w.sums) return false;
  window_weight_sums(w.table, src.width, w.sums.data());
  window_weight_sums(w.table, src.height, w.sums.data() + src.width);
  return true;
}

void gaussian_blur(ConstPixelView src, PixelView dst, BlurWork& w) {
  gauss_pass_horizontal_rgb(src, w.mid.view, w.table, w.row_sums());
  gauss_pass_vertical_rgb(as_const(w.mid.view), dst, w.table, VerticalTaps::MemoryOrder, w.column_sums());
}

void soft_focus(ConstPixelView src, PixelView dst, BlurWork& w, std::int32_t share) {
  const double blurred = share * 0.001, kept = (1000 - share) * 0.001;
  two_passes(src, dst, w, [=](std::uint8_t s, double b) {
    const std::uint8_t mixed = stored_without_branches(blurred * b + kept * s);
    // Where blur and source agree, rounding in the two products could land just under s, and
    // truncation would then store s - 1.
    return b == s ? s : mixed;
  });
}

void unsharp_mask(ConstPixelView src, PixelView dst, BlurWork& w, std::int32_t amount) {
  // With amount 50, s = 100 and b = 80 give 110; a negative amount moves the value towards the
  // blur instead.
  const double a = amount * 0.01;
  two_passes(src, dst, w, [=](std::uint8_t s, double b) { return stored_without_branches(s + a * (s - b)); });
}

}  // namespace tessera::filter

namespace tessera {
namespace {

template <const auto& kTable, typename Kernel>
std::int32_t run_blur(HostInfo* host, unsigned checks, Kernel kernel) {
  const auto a = fetch_params<kTable>(host);
  const Frame f = filter_prologue(host, a.template i<"source">(), checks);
  if (f.status != kDone) return f.status;
  filter::BlurWork w;
  // Working memory is taken before the kernel runs, so kNoMemory is returned with no pixel
  // filtered.
  if (!filter::blur_work(as_const(f.src()), a.template i<"sigma">(), a.template clamped<"radius">(), w))
    return kNoMemory;
  kernel(a, as_const(f.src()), f.dst(), w);
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Filter_Gaussian(HostInfo* host) {
  return run_blur<kFilterGaussianParams>(
      host, kCheckStandard,
      [](const auto&, ConstPixelView s, PixelView d, filter::BlurWork& w) { filter::gaussian_blur(s, d, w); });
}

std::int32_t Filter_Soft_Focus(HostInfo* host) {
  return run_blur<kFilterSoftFocusParams>(host, kCheckStandard,
                                          [](const auto& a, ConstPixelView s, PixelView d, filter::BlurWork& w) {
                                            filter::soft_focus(s, d, w, a.template clamped<"share">());
                                          });
}

std::int32_t Filter_UnsharpMask(HostInfo* host) {
  return run_blur<kFilterUnsharpMaskParams>(host, kCheckStandard | kCheckNotActive,
                                            [](const auto& a, ConstPixelView s, PixelView d, filter::BlurWork& w) {
                                              filter::unsharp_mask(s, d, w, a.template i<"amount">());
                                            });
}

}  // namespace tessera
