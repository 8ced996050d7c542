// Median and rank (minimum or maximum) filters over disc neighbourhoods.
//
// The disc of size s holds the offsets with dx² + dy² <= R², R² = 1, 2, 5,
// 10, 20, 29, 41, 53, 68 for s = 0..8 (any other s as 1); only its pixels
// inside the picture take part. Per channel, over those n values:
//   median: the value at position floor(n / 2) of the values ordered from
//     largest to smallest (the lower middle value for even n);
//   rank: the smallest (rank 0) or the largest (any other rank).
// Both run over the whole picture with sliding forms (a histogram per
// channel that moves along the row; minima and maxima of row segments), the
// same values as the per-pixel forms below, which they fall back on when
// working memory is short.
#pragma once

#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "filter/rows.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

// R² of the disc of size s.
std::int64_t median_disc_r2(std::int32_t size);

void median_filter(ConstPixelView src, PixelView dst, std::int32_t size);

// Bytes of working memory rank_filter takes for a picture width and size.
std::size_t rank_work_bytes(int width, std::int32_t size);
// work: rank_work_bytes() bytes, or empty for the per-pixel form.
void rank_filter(ConstPixelView src, PixelView dst, bool maximum, std::int32_t size, std::span<std::uint8_t> work);

// The per-pixel forms, the definitions the sliding forms are held to.
void median_filter_direct(ConstPixelView src, PixelView dst, std::int32_t size);
void rank_filter_direct(ConstPixelView src, PixelView dst, bool maximum, std::int32_t size);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterMedianParams[] = {kSourceNotActiveParam, kDiscSizeParam};
inline constexpr ParamDesc kFilterRankParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Option, 0, "rank", "0 the minimum of the disc (dark areas grow); other values the maximum"},
    kDiscSizeParam,
};

std::int32_t Filter_Median(HostInfo* host);
std::int32_t Filter_Rank(HostInfo* host);

}  // namespace tessera
