// super2xsai_avx2.cpp -- the Super2xSaI groups eight pixels at a time, where the processor has AVX2
#include "display/super2xsai_kernels.h"

#if defined(SUPER2XSAI_X86)
#include <immintrin.h>

// Everything below is compiled for AVX2 and runs only where the processor has it; the
// pass checks before it comes here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "display/super2xsai_lanes.h"

namespace {

struct Lanes256 {
    typedef __m256i V;
    enum { N = 8 };
    static V set1(uint32_t v) { return _mm256_set1_epi32((int)v); }
    static V zero() { return _mm256_setzero_si256(); }
    static V load(const uint8_t *row, int x) {
        return _mm256_loadu_si256((const __m256i *)(row + 4 * x));
    }
    static V eq(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V gt(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static V both(V a, V b) { return _mm256_and_si256(a, b); }
    static V either(V a, V b) { return _mm256_or_si256(a, b); }
    static V but(V a, V b) { return _mm256_andnot_si256(b, a); }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V half(V a) { return _mm256_srli_epi32(a, 1); }
    static V quarter(V a) { return _mm256_srli_epi32(a, 2); }
    static V sel(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    static bool any(V m) { return !_mm256_testz_si256(m, m); }
    static bool all(V m) { return _mm256_movemask_epi8(m) == -1; }
    static bool no_bits(V a, V mask) { return _mm256_testz_si256(a, mask); }
    // The interleaves work within each 128-bit half, so the halves are put back in
    // order before the stores.
    static void store2(uint8_t *o, int x, V l, V r) {
        V lo = _mm256_unpacklo_epi32(l, r), hi = _mm256_unpackhi_epi32(l, r);
        _mm256_storeu_si256((__m256i *)(o + 8 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256((__m256i *)(o + 8 * x + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    static void store(uint8_t *o0, uint8_t *o1, int x, V tl, V tr, V bl, V br) {
        store2(o0, x, tl, tr);
        store2(o1, x, bl, br);
    }
    // A flat group is one colour in every lane: its output is that colour throughout.
    static void store_flat(uint8_t *o0, uint8_t *o1, int x, V c) {
        _mm256_storeu_si256((__m256i *)(o0 + 8 * x), c);
        _mm256_storeu_si256((__m256i *)(o0 + 8 * x + 32), c);
        _mm256_storeu_si256((__m256i *)(o1 + 8 * x), c);
        _mm256_storeu_si256((__m256i *)(o1 + 8 * x + 32), c);
    }
};

} // namespace

// Eight at a time; four where a row is too narrow for eight.
int super2xsai_groups_avx2(const Super2xsaiMix &k, const Super2xsaiRows &r, int x, uint8_t *o0,
                           uint8_t *o1) {
    x = enlarge_groups<Lanes256>(k, r, x, o0, o1);
    return enlarge_groups<Lanes128>(k, r, x, o0, o1);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
