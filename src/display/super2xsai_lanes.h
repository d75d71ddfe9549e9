// super2xsai_lanes.h -- the Super2xSaI rules on a group of pixels at once, one per lane
#pragma once
// Included only by the vector kernels, each compiling it for its own instruction set.
// Everything here sits in an unnamed namespace so that the copies built for different
// instruction sets never merge at link time.

#include <immintrin.h>

#include "display/super2xsai_kernels.h"

#define SUPER2XSAI_INLINE inline __attribute__((always_inline))

namespace {

// Lane operations shared by every group width: L names the vector type V, the lane
// count N and the operations below; lane masks are all ones or all zeros.
// Four lanes in one 128-bit register: plain SSE2, so it runs on every x86-64 processor.
struct Lanes128 {
    typedef __m128i V;
    enum { N = 4 };
    static V set1(uint32_t v) { return _mm_set1_epi32((int)v); }
    static V zero() { return _mm_setzero_si128(); }
    static V load(const uint8_t *row, int x) {
        return _mm_loadu_si128((const __m128i *)(row + 4 * x));
    }
    static V eq(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V gt(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V both(V a, V b) { return _mm_and_si128(a, b); }
    static V either(V a, V b) { return _mm_or_si128(a, b); }
    static V but(V a, V b) { return _mm_andnot_si128(b, a); } // a and not b
    static V add(V a, V b) { return _mm_add_epi32(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi32(a, b); }
    static V half(V a) { return _mm_srli_epi32(a, 1); }
    static V quarter(V a) { return _mm_srli_epi32(a, 2); }
    static V sel(V m, V a, V b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    static bool any(V m) { return _mm_movemask_epi8(m) != 0; }
    static bool all(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    static bool no_bits(V a, V mask) { return all(eq(both(a, mask), zero())); }
    // Each lane's top pair into the first line and bottom pair into the second.
    static void store(uint8_t *o0, uint8_t *o1, int x, V tl, V tr, V bl, V br) {
        _mm_storeu_si128((__m128i *)(o0 + 8 * x), _mm_unpacklo_epi32(tl, tr));
        _mm_storeu_si128((__m128i *)(o0 + 8 * x + 16), _mm_unpackhi_epi32(tl, tr));
        _mm_storeu_si128((__m128i *)(o1 + 8 * x), _mm_unpacklo_epi32(bl, br));
        _mm_storeu_si128((__m128i *)(o1 + 8 * x + 16), _mm_unpackhi_epi32(bl, br));
    }
    // A flat group is one colour in every lane: its output is that colour throughout.
    static void store_flat(uint8_t *o0, uint8_t *o1, int x, V c) {
        _mm_storeu_si128((__m128i *)(o0 + 8 * x), c);
        _mm_storeu_si128((__m128i *)(o0 + 8 * x + 16), c);
        _mm_storeu_si128((__m128i *)(o1 + 8 * x), c);
        _mm_storeu_si128((__m128i *)(o1 + 8 * x + 16), c);
    }
};

template <class L> struct LaneMix { typename L::V half, low, quarter, quarter_low, outside; };

template <class L> SUPER2XSAI_INLINE LaneMix<L> lane_mix(const Super2xsaiMix &m) {
    return {L::set1(m.half), L::set1(m.low), L::set1(m.quarter), L::set1(m.quarter_low),
            L::set1(~m.channels)};
}

template <class L>
SUPER2XSAI_INLINE typename L::V mix(const LaneMix<L> &k, typename L::V a, typename L::V b) {
    typename L::V ha = L::half(L::both(a, k.half)), hb = L::half(L::both(b, k.half));
    return L::add(L::add(ha, hb), L::both(L::both(a, b), k.low));
}

template <class L>
SUPER2XSAI_INLINE typename L::V mix31(const LaneMix<L> &k, typename L::V a, typename L::V b) {
    typedef typename L::V V;
    V qa = L::quarter(L::both(a, k.quarter)), qb = L::quarter(L::both(b, k.quarter));
    V la = L::both(a, k.quarter_low), lb = L::both(b, k.quarter_low);
    V high = L::add(L::add(L::add(qa, qa), qa), qb);
    V low = L::add(L::add(L::add(la, la), la), lb);
    return L::add(high, L::both(L::quarter(low), k.quarter_low));
}

// The vote between m1 and m2 over the four surrounding pairs: above 0 sides with m2,
// below 0 with m1. Masks count -1 per pair, so m2's pairs minus m1's is the vote.
template <class L>
SUPER2XSAI_INLINE typename L::V vote(typename L::V m1, typename L::V m2,
                                     const typename L::V (&pairs)[4][2]) {
    typename L::V for_m1 = L::zero(), for_m2 = L::zero();
    for (const auto &p : pairs) {
        for_m1 = L::add(for_m1, L::both(L::eq(p[0], m1), L::eq(p[1], m1)));
        for_m2 = L::add(for_m2, L::both(L::eq(p[0], m2), L::eq(p[1], m2)));
    }
    return L::sub(for_m2, for_m1);
}

// One group of N source pixels from column x of rows p[0] to p[3] (above, at, below,
// two below). Most of a game picture is flat, and the rarer rules are only worked out
// when some lane of the group needs them, so a group costs what its hardest lane asks
// for. The neighbours are loaded where they are used, which keeps few of them alive at
// once: reloading from the first-level cache is cheaper than spilling registers.
template <class L>
SUPER2XSAI_INLINE void enlarge_group(const LaneMix<L> &k, const uint8_t *const (&p)[4], int x,
                                     uint8_t *o0, uint8_t *o1) {
    typedef typename L::V V;
    auto t = [&](int c) { return L::load(p[0], x + c); };
    auto m = [&](int c) { return L::load(p[1], x + c); };
    auto l = [&](int c) { return L::load(p[2], x + c); };
    auto b = [&](int c) { return L::load(p[3], x + c); };
    V m1 = m(0), m2 = m(1), l1 = l(0), l2 = l(1);
    V m1_m2 = L::eq(m1, m2), m1_l1 = L::eq(m1, l1), l1_l2 = L::eq(l1, l2);
    // A flat 2x2 block gives m1 or mix(m1, m1) everywhere, which is m1 itself when it
    // has no bits outside the channels.
    if (L::all(L::both(L::both(m1_m2, m1_l1), l1_l2)) && L::no_bits(m1, k.outside)) {
        L::store_flat(o0, o1, x, m1);
        return;
    }

    // Right column where l1 = m2 or m1 = l2: one colour for both pixels.
    V l1_m2 = L::eq(l1, m2), m1_l2 = L::eq(m1, l2);
    V take_l1 = L::but(l1_m2, m1_l2), take_m1 = L::but(m1_l2, l1_m2);
    V mix_m = mix<L>(k, m1, m2);
    V same = L::sel(take_l1, l1, L::sel(take_m1, m1, mix_m));
    // Both equalities with m1 = m2 make every pair's votes cancel: mix_m stands.
    V contested = L::but(L::both(l1_m2, m1_l2), m1_m2);
    if (L::any(contested)) {
        const V pairs[4][2] = {{l(-1), b(0)}, {m(-1), t(0)}, {b(1), l(2)}, {t(1), m(2)}};
        V v = vote<L>(m1, m2, pairs);
        V by_vote = L::sel(L::gt(v, L::zero()), m2, L::sel(L::gt(L::zero(), v), m1, mix_m));
        same = L::sel(contested, by_vote, same);
    }

    // Right column where neither holds: each pixel on its own, a mix unless a line
    // runs through the block.
    V near = L::either(l1_m2, m1_l2);
    V m2_l2 = L::eq(m2, l2);
    V tr = mix_m, br = mix<L>(k, l1, l2);
    if (L::any(L::but(L::either(m2_l2, m1_l1), near))) {
        V l2_b1 = L::eq(l2, b(0)), l1_b2 = L::eq(l1, b(1));
        V m2_t1 = L::eq(m2, t(0)), m1_t2 = L::eq(m1, t(1));
        // With m2 = l2, l2 = t1 is m2 = t1; with m1 = l1, l1 = t2 is m1 = t2.
        V br_a = L::but(L::but(L::both(m2_l2, l2_b1), l1_b2), L::eq(l2, b(-1)));
        V br_b = L::but(L::but(L::both(m1_l1, l1_b2), l2_b1), L::eq(l1, b(2)));
        V tr_a = L::but(L::but(L::both(m2_l2, m2_t1), m1_t2), L::eq(m2, t(-1)));
        V tr_b = L::but(L::but(L::both(m1_l1, m1_t2), m2_t1), L::eq(m1, t(2)));
        if (L::any(L::either(L::either(br_a, br_b), L::either(tr_a, tr_b)))) {
            br = L::sel(br_a, mix31<L>(k, l2, l1), L::sel(br_b, mix31<L>(k, l1, l2), br));
            tr = L::sel(tr_a, mix31<L>(k, m2, m1), L::sel(tr_b, mix31<L>(k, m1, m2), tr));
        }
    }
    tr = L::sel(near, same, tr);
    br = L::sel(near, same, br);

    // Left column: the pixel itself unless a diagonal crosses the block.
    V m0 = m(-1), l0 = l(-1);
    V m0_l1 = L::eq(m0, l1), m1_l0 = L::eq(m1, l0);
    V bl_when = L::either(L::but(L::both(take_m1, L::eq(m0, m1)), L::eq(m1, b(1))),
                          L::but(L::but(L::both(m1_l0, m1_m2), m0_l1), L::eq(m1, b(-1))));
    V tl_when = L::either(L::but(L::both(take_l1, L::eq(l0, l1)), L::eq(l1, t(1))),
                          L::but(L::but(L::both(m0_l1, l1_l2), m1_l0), L::eq(l1, t(-1))));
    V mix_lm = mix<L>(k, l1, m1);
    L::store(o0, o1, x, L::sel(tl_when, mix_lm, m1), tr, L::sel(bl_when, mix_lm, l1), br);
}

// Groups from column x on as far as a group's neighbourhood, columns x - 1 to x + N + 1,
// lies inside the row; returns the first column left over.
template <class L>
SUPER2XSAI_INLINE int enlarge_groups(const Super2xsaiMix &m, const Super2xsaiRows &r, int x,
                                     uint8_t *o0, uint8_t *o1) {
    LaneMix<L> k = lane_mix<L>(m);
    // Local copies: the stores to the picture could otherwise alias the row record.
    const uint8_t *const p[4] = {r.above, r.at, r.below, r.below2};
    int start = x, last = r.w - 2 - L::N; // the last column a group may start at
    for (; x <= last; x += L::N) enlarge_group<L>(k, p, x, o0, o1);
    // One more group, overlapping the one before, reaches as far right as a group can:
    // cheaper than the columns one pixel at a time, and the overlap comes out the same.
    if (x > start && x < last + L::N) {
        enlarge_group<L>(k, p, last, o0, o1);
        x = last + L::N;
    }
    return x;
}

} // namespace
