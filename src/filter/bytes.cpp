/*
 * Combines two byte rows into the first, a vector at a time. The part up to HWY_AFTER_NAMESPACE is
 * compiled once per instruction set, the wrappers below it once, and they pick the variant at run
 * time.
 */
#include "filter/bytes.hpp"

#undef HWY_TARGET_INCLUDE
// foreach_target includes this path again for the other instruction sets, so it must name this
// very file.
#define HWY_TARGET_INCLUDE "filter/bytes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tessera::filter::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <bool kMax>
void CombineBytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n) {
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t j = 0;
  // Whole vectors only: with n = 35 and 16 lanes they start at 0 and 16, and the scalar loop does
  // 32..34.
  for (; j + lanes <= n; j += lanes) {
    const auto x = hn::LoadU(d, acc + j), y = hn::LoadU(d, b + j);
    hn::StoreU(kMax ? hn::Max(x, y) : hn::Min(x, y), d, acc + j);
  }
  for (; j < n; ++j) acc[j] = kMax ? (acc[j] > b[j] ? acc[j] : b[j]) : (acc[j] < b[j] ? acc[j] : b[j]);
}

void MinBytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n) { CombineBytes<false>(acc, b, n); }
void MaxBytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n) { CombineBytes<true>(acc, b, n); }

}  // namespace tessera::filter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::filter {

HWY_EXPORT(MinBytes);
HWY_EXPORT(MaxBytes);

void min_bytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n) { HWY_DYNAMIC_DISPATCH(MinBytes)(acc, b, n); }
void max_bytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n) { HWY_DYNAMIC_DISPATCH(MaxBytes)(acc, b, n); }

}  // namespace tessera::filter
#endif
