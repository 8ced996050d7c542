// Motion blur: integer means of the pixels along a straight line
// (motion_blur), or along rays, circles and spirals around a centre
// (motion_blur_ex).
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "effect/common.hpp"
#include "host/params.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"

namespace tessera::effect {

// How many of the n offsets can fall inside a picture of width x height: past
// 1.5 (max(W, H) + 2) the line lies wholly outside (|trunc(v + 0.5)| >=
// |v| − 1.5, and one of |cos θ|, |sin θ| is at least 0.7071).
std::int64_t motion_offsets_needed(std::int64_t n, int width, int height);

// The offsets of the straight blur, i = 0..count − 1: θ = (a × 0.001 + 180) ×
// 0.017453292519943295, dx_i = trunc(i cos θ + 0.5), dy_i = trunc(i sin θ +
// 0.5), truncated toward zero; dy counts screen rows (downwards).
void motion_offsets(std::int32_t angle, std::int64_t count, int* dx, int* dy);

// Every pixel (x, y), y counted from the top, becomes per channel the sum of
// the samples (x + dx_i, y + dy_i) inside the picture divided by their count
// (integer division). Samples that coincide count as often as they occur.
// Row room: 7 × width + 1 integers. src and dst differ.
void motion_blur(ConstPixelView src, PixelView dst, const int* dx, const int* dy, std::int64_t count,
                 std::uint32_t* room);

// The longest walk along a circle (modes 2 and 3) that is taken: about 4
// turns of 0.003 radians a step, which already average the whole circle
// several times over; a longer walk around a centre inside the picture costs
// a sine and a cosine a step for every pixel (64 x 64 pixels at 65536 steps
// took seconds).
inline constexpr std::int64_t kMaxArcSteps = 8192;

// The blur around the centre (cx, cb), cb = H − 1 − cy, in buffer
// coordinates: for each pixel X = x − cx, Y = y − cb (64 bits), R = √(X² + Y²),
// φ = atan2(Y, X), L = trunc(R k). L < 1 copies the pixel; otherwise for
// t = −L..0 the mode gives ρ and ψ (0 and every value outside 0..7: R + t, φ;
// 1: R − t, φ; 2: R, φ − 0.003 t; 3: R, φ + 0.003 t; 4: R + t, φ − 0.003 t;
// 5: R + t, φ + 0.003 t; 6: R − t, φ − 0.003 t; 7: R − t, φ + 0.003 t) and the
// sample is the pixel at column trunc(cx + ρ cos ψ + 0.5), row trunc(cb + ρ
// sin ψ + 0.5) when inside. Per channel the integer mean of the samples.
// Steps t whose radius keeps the sample outside the picture are not walked;
// modes 2 and 3 walk at most kMaxArcSteps steps before t = 0. after_row runs
// after every row. src and dst differ.
void motion_blur_ex(ConstPixelView src, PixelView dst, double k, std::int32_t mode, std::int64_t cx, std::int64_t cy,
                    RowHook after_row);

}  // namespace tessera::effect

namespace tessera {

inline constexpr ParamDesc kEffectMotionBlurParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Count, 20, "length", "samples along the line; below 2 taken as 2", Range{2, INT32_MAX}},
    {Fetch::IntOr, Role::Amount, 0, "angle",
     "angle in thousandths of a degree: 0 takes the samples from the left, 90000 from above"},
};

inline constexpr ParamDesc kEffectMotionBlurExParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Amount, 1, "strength", "strength p: the walk is p × 0.03 times the distance to the centre"},
    {Fetch::IntOr, Role::Option, 0, "mode",
     "0 along the ray towards the centre, 1 away from it, 2 and 3 along the circle, 4 and 5 spiral inwards, 6 and 7 "
     "spiral outwards; other values 0"},
    with_size_default({Fetch::IntOr, Role::Position, 0, "x", "centre column"}, SizeDefault::HalfWidth),
    with_size_default({Fetch::IntOr, Role::Position, 0, "y", "centre row from the top"}, SizeDefault::HalfHeight),
    kProgressParam,
};

std::int32_t Effect_Motion_Blur(HostInfo* host);
std::int32_t Effect_Motion_Blur_EX(HostInfo* host);

}  // namespace tessera
