// Vector rows of the edge kernels, chosen per instruction set at run time.
// Each does the same operations in the same order per pixel as the scalar
// form it stands for (every double product and sum as written, no fused
// multiply-add), over as many columns as whole vectors cover, and returns the
// first column it left to the caller.
#pragma once

#include <cstdint>

#include "filter/gauss.hpp"

namespace tessera::edge {

// Canny: for columns x = first..last (every kernel tap inside the row), the
// five kernel sums over rows[i][x + j − e] (rows: the kernel's w memory rows,
// i, j ascending, every entry added), then Ix, Iy, M = √(Ix × Ix + Iy × Iy)
// and the curvature D (canny_curvature) into ix, iy, magnitude, curvature.
int canny_row_vector(const std::uint8_t* const* rows, const filter::DerivativeKernels& k, int first, int last,
                     double* ix, double* iy, double* magnitude, double* curvature);

// Edge_Sobel on one interior row (r0, r1, r2 the memory rows y − 1, y, y + 1):
// for columns x = 1..width − 2, min(255, (trunc(√(Gx² + Gy²)) × gain) >> 4)
// into strength[x]. gain 1..2^31 − 1.
int sobel_row_vector(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2, int width,
                     std::int64_t gain, std::uint8_t* strength);

}  // namespace tessera::edge
