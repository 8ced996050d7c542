/*
 * Builds the light-domain table: powers of b, the log of b, and inverse powers only when b^255
 * overflows a double.
 */
#include "effect/common.hpp"

namespace tessera::effect {

LightTable light_table(std::int32_t strength) {
  LightTable t;
  const double b = 1 + (strength < 1 ? 1 : strength) * 0.001;
  for (int v = 0; v < 256; ++v) t.p[v] = std::pow(b, v);
  t.l = std::log(b);
  t.finite = std::isfinite(t.p[255]);
  for (int d = 0; d < 256; ++d) t.q[d] = t.finite ? 0 : std::pow(b, -d);
  return t;
}

}  // namespace tessera::effect
