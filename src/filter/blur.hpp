// The separable Gaussian filters: the blur itself, the soft focus (the blur
// mixed with the source) and the unsharp mask (the source pushed away from
// the blur).
//
// All three: σ from thousandths (0 acts as 1, a copy), the normalised table
// of radius r, a horizontal pass from the source into the intermediate
// picture truncated to bytes, then a vertical pass in memory-row order whose
// mean b stays a double (exactly the value of a flat window). Per channel,
// with s the source value:
//   Filter_Gaussian     trunc(b)
//   Filter_Soft_Focus   s when b = s, otherwise stored((m × 0.001) × b +
//                       ((1000 − m) × 0.001) × s), m the blur share 0..1000
//   Filter_UnsharpMask  stored(s + a × (s − b)), a = amount × 0.01
// (stored: clamped to 0..255, truncated). The source is read whole into the
// intermediate picture before the target is written, and s just before its
// position is written, so the first two work in place.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "filter/common.hpp"
#include "filter/gauss.hpp"
#include "filter/rows.hpp"

namespace tessera::filter {

// Working memory of a separable blur, taken in this order: the intermediate
// picture, the weights, the renormalising sums of the rows and the columns.
struct BlurWork {
  Intermediate mid;
  GaussTable table;
  WorkBlock<double> sums;  // width sums, height sums, then the means of a row (3 × width)
  const double* row_sums() const { return sums.data(); }
  const double* column_sums() const { return sums.data() + mid.view.width; }
  double* means() { return sums.data() + mid.view.width + mid.view.height; }
};

// False when a block cannot be had (what was taken is released with w).
bool blur_work(ConstPixelView src, std::int32_t sigma_thousandths, std::int64_t r, BlurWork& w);

void gaussian_blur(ConstPixelView src, PixelView dst, BlurWork& w);
void soft_focus(ConstPixelView src, PixelView dst, BlurWork& w, std::int32_t share);
void unsharp_mask(ConstPixelView src, PixelView dst, BlurWork& w, std::int32_t amount);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterGaussianParams[] = {kSourceParam, kSigmaParam, kFilterRadiusParam};
inline constexpr ParamDesc kFilterSoftFocusParams[] = {
    kSourceParam,
    {Fetch::IntOr, Role::Amount, 50, "share",
     "blur share m in thousandths: m / 1000 of the blurred picture, the rest the source; clamped to 0..1000",
     Range{0, 1000}},
    kSigmaParam,
    kFilterRadiusParam,
};
inline constexpr ParamDesc kFilterUnsharpMaskParams[] = {
    kSourceNotActiveParam,
    kSigmaParam,
    kFilterRadiusParam,
    {Fetch::IntOr, Role::Amount, 50, "amount", "amount a in hundredths: p + a (p - blur); not clamped"},
};

std::int32_t Filter_Gaussian(HostInfo* host);
std::int32_t Filter_Soft_Focus(HostInfo* host);
std::int32_t Filter_UnsharpMask(HostInfo* host);

}  // namespace tessera
