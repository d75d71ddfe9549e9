// super2xsai_sse2.cpp -- the Super2xSaI groups four pixels at a time, for processors without AVX2
#include "display/super2xsai_kernels.h"

#if defined(SUPER2XSAI_X86)
#include <immintrin.h>

// Every x86-64 processor has SSE2; a 32-bit build needs it asked for, and the pass
// checks the processor before it comes here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "display/super2xsai_lanes.h"

int super2xsai_groups_sse2(const Super2xsaiMix &k, const Super2xsaiRows &r, int x, uint8_t *o0,
                           uint8_t *o1) {
    return enlarge_groups<Lanes128>(k, r, x, o0, o1);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
