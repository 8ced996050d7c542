// Loops the compiler should vectorise even at -O2: GCC takes it per function
// as an optimisation attribute; other compilers vectorise them at their usual
// levels and do not know the attribute.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define TESSERA_VECTORIZE __attribute__((optimize("tree-vectorize")))
#else
#define TESSERA_VECTORIZE
#endif
