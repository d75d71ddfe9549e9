// super2xsai.cpp -- the Super2xSaI 2x enlarger: blending masks, clipping and the core pass
#include "display/super2xsai.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The smallest area the 4x4 neighbourhood works on; smaller ones are simply doubled.
enum { MIN_AREA = 4 };

static uint32_t half_mask, low_mask, quarter_mask, quarter_low_mask;
static int prepared_depth = 0;

// The masks travel by value into the pass: read from the globals, every store to the
// picture could alias them and force a reload per pixel.
struct Masks {
    uint32_t half, low, quarter, quarter_low;
    uint32_t channels; // every bit that belongs to a colour channel
};

static Masks current_masks() {
    return {half_mask, low_mask, quarter_mask, quarter_low_mask, half_mask | low_mask};
}

static inline uint32_t mix(const Masks &k, uint32_t a, uint32_t b) {
    return ((a & k.half) >> 1) + ((b & k.half) >> 1) + (a & b & k.low);
}

static inline uint32_t mix31(const Masks &k, uint32_t a, uint32_t b) {
    return 3 * ((a & k.quarter) >> 2) + ((b & k.quarter) >> 2) +
           (((3 * (a & k.quarter_low) + (b & k.quarter_low)) >> 2) & k.quarter_low);
}

Super2xsaiMasks super2xsai_masks() {
    return {half_mask, low_mask, quarter_mask, quarter_low_mask};
}
int super2xsai_depth() {
    return prepared_depth;
}

uint32_t super2xsai_blend(uint32_t a, uint32_t b) {
    return mix(current_masks(), a, b);
}
uint32_t super2xsai_blend31(uint32_t a, uint32_t b) {
    return mix31(current_masks(), a, b);
}

// The first non-zero packed value of one channel going up from intensity 0.
static uint32_t lowest_step(int depth, int r, int g, int b) {
    int i = 0;
    while (i < 255 && makecol_depth(depth, i * r, i * g, i * b) == 0) i++;
    return (uint32_t)makecol_depth(depth, i * r, i * g, i * b);
}

int super2xsai_prepare(int depth) {
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return -1;
    uint32_t r1 = lowest_step(depth, 1, 0, 0);
    uint32_t g1 = lowest_step(depth, 0, 1, 0);
    uint32_t b1 = lowest_step(depth, 0, 0, 1);
    uint32_t r = makecol_depth(depth, 255, 0, 0);
    uint32_t g = makecol_depth(depth, 0, 255, 0);
    uint32_t b = makecol_depth(depth, 0, 0, 255);
    half_mask = (r - r1) | (g - g1) | (b - b1);
    low_mask = r1 | g1 | b1;
    quarter_mask = (r - 3 * r1) | (g - 3 * g1) | (b - 3 * b1);
    quarter_low_mask = 3 * r1 | 3 * g1 | 3 * b1;
    if (depth <= 16) {
        // Two 16-bit pixels share a word in the mixes, so the masks cover both halves.
        half_mask |= half_mask << 16;
        low_mask |= low_mask << 16;
        quarter_mask |= quarter_mask << 16;
        quarter_low_mask |= quarter_low_mask << 16;
    }
    prepared_depth = depth;
    return 0;
}

// Pixel units: how one pixel is read from a row and written to an output line.
struct Unit16 {
    enum { BYTES = 2, VECTOR = 0 };
    static uint32_t load(const uint8_t *row, int x) {
        uint16_t v;
        memcpy(&v, row + BYTES * x, BYTES);
        return v;
    }
    static void store(uint8_t *line, int x, uint32_t v) {
        uint16_t p = (uint16_t)v;
        memcpy(line + BYTES * x, &p, BYTES);
    }
};

// Three-byte pixels, least significant byte first as the library keeps them.
struct Unit24 {
    enum { BYTES = 3, VECTOR = 0 };
    static uint32_t load(const uint8_t *row, int x) {
        const uint8_t *p = row + BYTES * x;
        return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    }
    static void store(uint8_t *line, int x, uint32_t v) {
        uint8_t *p = line + BYTES * x;
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
        p[2] = (uint8_t)(v >> 16);
    }
};

struct Unit32 {
    enum { BYTES = 4, VECTOR = 1 };
    static uint32_t load(const uint8_t *row, int x) {
        uint32_t v;
        memcpy(&v, row + BYTES * x, BYTES);
        return v;
    }
    static void store(uint8_t *line, int x, uint32_t v) { memcpy(line + BYTES * x, &v, BYTES); }
};

// The four source rows of one output row pair: above, at, below and two below.
struct Rows {
    const uint8_t *above, *at, *below, *below2;
    bool first; // the row above is row 0 read with the first row's quirk
    int w;
};

// One source pixel's 4x4 neighbourhood, columns x-1 to x+2 (T above, M at, L below,
// B two below), the way the sliding window sees it at the area's edges: columns
// outside the area repeat the nearest one, and on the first row the row above is
// row 0 with its columns 1 and 2 read as column 0.
template <class U> static inline uint32_t neighbour(const Rows &r, int row, int c) {
    static_assert(MIN_AREA >= 3, "columns 1 and 2 must exist");
    const uint8_t *p = row == 0 ? r.above : row == 1 ? r.at : row == 2 ? r.below : r.below2;
    if (row == 0 && r.first && (c == 1 || c == 2)) c = 0;
    if (c < 0) c = 0;
    if (c > r.w - 1) c = r.w - 1;
    return U::load(p, c);
}

// The decision rules for one source pixel's neighbourhood; writes its 2x2 output block
// at output columns 2x and 2x + 1.
template <class U>
static inline void enlarge_block(const Masks &k, int x, uint8_t *o0, uint8_t *o1, uint32_t t0,
                                 uint32_t t1, uint32_t t2, uint32_t t3, uint32_t m0, uint32_t m1,
                                 uint32_t m2, uint32_t m3, uint32_t l0, uint32_t l1, uint32_t l2,
                                 uint32_t l3, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
    // A flat 2x2 block gives m1 or mix(m1, m1) everywhere, which is m1 itself when it
    // has no bits outside the channels.
    if (m1 == m2 && l1 == l2 && m1 == l1 && (m1 & ~k.channels) == 0) {
        U::store(o0, 2 * x, m1);
        U::store(o0, 2 * x + 1, m1);
        U::store(o1, 2 * x, m1);
        U::store(o1, 2 * x + 1, m1);
        return;
    }
    uint32_t tr, br;
    if (l1 == m2 && m1 != l2) {
        tr = br = l1;
    } else if (m1 == l2 && l1 != m2) {
        tr = br = m1;
    } else if (m1 == l2 && l1 == m2) {
        // Which of the two colours the surrounding pairs side with; with m1 == m2
        // every pair's votes cancel.
        int vote = 0;
        const uint32_t pairs[4][2] = {{l0, b1}, {m0, t1}, {b2, l3}, {t2, m3}};
        for (const auto &p : pairs) {
            vote += (p[0] == m1 && p[1] == m1) - (p[0] == m2 && p[1] == m2);
        }
        tr = br = vote > 0 ? m2 : vote < 0 ? m1 : mix(k, m1, m2);
    } else {
        if (m2 == l2 && l2 == b1 && l1 != b2 && l2 != b0)
            br = mix31(k, l2, l1);
        else if (m1 == l1 && l1 == b2 && b1 != l2 && l1 != b3)
            br = mix31(k, l1, l2);
        else
            br = mix(k, l1, l2);
        if (m2 == l2 && l2 == t1 && m1 != t2 && m2 != t0)
            tr = mix31(k, m2, m1);
        else if (m1 == l1 && l1 == t2 && t1 != m2 && m1 != t3)
            tr = mix31(k, m1, m2);
        else
            tr = mix(k, m1, m2);
    }
    uint32_t bl = l1, tl = m1;
    if ((m1 == l2 && l1 != m2 && m0 == m1 && m1 != b2) ||
        (m1 == l0 && m2 == m1 && m0 != l1 && m1 != b0))
        bl = mix(k, l1, m1);
    if ((l1 == m2 && m1 != l2 && l0 == l1 && l1 != t2) ||
        (m0 == l1 && l2 == l1 && l0 != m1 && l1 != t0))
        tl = mix(k, l1, m1);
    U::store(o0, 2 * x, tl);
    U::store(o0, 2 * x + 1, tr);
    U::store(o1, 2 * x, bl);
    U::store(o1, 2 * x + 1, br);
}

// The decision rules for columns x to end - 1 of one source row, one pixel at a time:
// the 4x4 window is loaded once and then slides right, reading one new column per
// pixel, which repeats the row's last column once x + 3 passes it.
template <class U>
static void enlarge_pixels(const Masks &k, const Rows &r, int x, int end, uint8_t *o0,
                           uint8_t *o1) {
    if (x >= end) return;
    uint32_t t0 = neighbour<U>(r, 0, x - 1), t1 = neighbour<U>(r, 0, x);
    uint32_t t2 = neighbour<U>(r, 0, x + 1), t3 = neighbour<U>(r, 0, x + 2);
    uint32_t m0 = neighbour<U>(r, 1, x - 1), m1 = neighbour<U>(r, 1, x);
    uint32_t m2 = neighbour<U>(r, 1, x + 1), m3 = neighbour<U>(r, 1, x + 2);
    uint32_t l0 = neighbour<U>(r, 2, x - 1), l1 = neighbour<U>(r, 2, x);
    uint32_t l2 = neighbour<U>(r, 2, x + 1), l3 = neighbour<U>(r, 2, x + 2);
    uint32_t b0 = neighbour<U>(r, 3, x - 1), b1 = neighbour<U>(r, 3, x);
    uint32_t b2 = neighbour<U>(r, 3, x + 1), b3 = neighbour<U>(r, 3, x + 2);
    for (;;) {
        enlarge_block<U>(k, x, o0, o1, t0, t1, t2, t3, m0, m1, m2, m3, l0, l1, l2, l3, b0, b1, b2,
                         b3);
        if (++x >= end) return;
        t0 = t1, t1 = t2, t2 = t3;
        m0 = m1, m1 = m2, m2 = m3;
        l0 = l1, l1 = l2, l2 = l3;
        b0 = b1, b1 = b2, b2 = b3;
        if (x + 2 <= r.w - 1) {
            t3 = U::load(r.above, x + 2);
            m3 = U::load(r.at, x + 2);
            l3 = U::load(r.below, x + 2);
            b3 = U::load(r.below2, x + 2);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define LANES_AVX2 1
// The same rules on a group of neighbouring 32-bit source pixels at once, one per lane,
// with the tests as lane masks. Only for columns whose whole neighbourhood lies inside
// the area. L gives the lane operations: eight lanes, or four for a row's tail.
// Everything up to the end of the region is compiled for AVX2 and runs only where the
// processor has it; elsewhere the pass goes one pixel at a time.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

struct Lanes4 {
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
    static bool all(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    // Each lane's top pair into the first line and bottom pair into the second.
    static void store(uint8_t *o0, uint8_t *o1, int x, V tl, V tr, V bl, V br) {
        _mm_storeu_si128((__m128i *)(o0 + 8 * x), _mm_unpacklo_epi32(tl, tr));
        _mm_storeu_si128((__m128i *)(o0 + 8 * x + 16), _mm_unpackhi_epi32(tl, tr));
        _mm_storeu_si128((__m128i *)(o1 + 8 * x), _mm_unpacklo_epi32(bl, br));
        _mm_storeu_si128((__m128i *)(o1 + 8 * x + 16), _mm_unpackhi_epi32(bl, br));
    }
};

struct Lanes8 {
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
    static bool all(V m) { return _mm256_movemask_epi8(m) == -1; }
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
};

template <class L> struct LaneMasks { typename L::V half, low, quarter, quarter_low, outside; };

#define ALWAYS_INLINE inline __attribute__((always_inline))

template <class L>
static ALWAYS_INLINE typename L::V sel(const typename L::V &m, const typename L::V &a,
                                       const typename L::V &b) {
    return L::either(L::both(m, a), L::but(b, m));
}

template <class L>
static ALWAYS_INLINE typename L::V lanes_mix(const LaneMasks<L> &k, const typename L::V &a,
                                             const typename L::V &b) {
    typename L::V ha = L::half(L::both(a, k.half)), hb = L::half(L::both(b, k.half));
    return L::add(L::add(ha, hb), L::both(L::both(a, b), k.low));
}

template <class L>
static ALWAYS_INLINE typename L::V lanes_mix31(const LaneMasks<L> &k, const typename L::V &a,
                                               const typename L::V &b) {
    typedef typename L::V V;
    V qa = L::quarter(L::both(a, k.quarter)), qb = L::quarter(L::both(b, k.quarter));
    V la = L::both(a, k.quarter_low), lb = L::both(b, k.quarter_low);
    V high = L::add(L::add(L::add(qa, qa), qa), qb);
    V low = L::add(L::add(L::add(la, la), la), lb);
    return L::add(high, L::both(L::quarter(low), k.quarter_low));
}

template <class L>
static ALWAYS_INLINE void enlarge_group(const LaneMasks<L> &k, const Rows &r, int x, uint8_t *o0,
                                        uint8_t *o1) {
    typedef typename L::V V;
    V m1 = L::load(r.at, x), m2 = L::load(r.at, x + 1);
    V l1 = L::load(r.below, x), l2 = L::load(r.below, x + 1);
    // Flat 2x2 blocks are the bulk of a game picture: every rule then gives m1 or
    // mix(m1, m1), which is m1 itself when it has no bits outside the channels.
    V flat = L::both(L::both(L::eq(m1, m2), L::eq(l1, l2)), L::eq(m1, l1));
    if (L::all(L::both(flat, L::eq(L::both(m1, k.outside), L::zero())))) {
        L::store(o0, o1, x, m1, m1, m1, m1);
        return;
    }
    V t0 = L::load(r.above, x - 1), t1 = L::load(r.above, x);
    V t2 = L::load(r.above, x + 1), t3 = L::load(r.above, x + 2);
    V m0 = L::load(r.at, x - 1), m3 = L::load(r.at, x + 2);
    V l0 = L::load(r.below, x - 1), l3 = L::load(r.below, x + 2);
    V b0 = L::load(r.below2, x - 1), b1 = L::load(r.below2, x);
    V b2 = L::load(r.below2, x + 1), b3 = L::load(r.below2, x + 2);

    V l1_m2 = L::eq(l1, m2), m1_l2 = L::eq(m1, l2);
    V take_l1 = L::but(l1_m2, m1_l2);
    V take_m1 = L::but(m1_l2, l1_m2);
    V voted = L::both(l1_m2, m1_l2);

    // Votes as lane masks (-1 each): the sum of the m2 pairs minus the m1 pairs is the
    // vote; with m1 == m2 both sums are equal and the vote is 0.
    V for_m1 = L::zero(), for_m2 = L::zero();
    const V pairs[4][2] = {{l0, b1}, {m0, t1}, {b2, l3}, {t2, m3}};
    for (const auto &p : pairs) {
        for_m1 = L::add(for_m1, L::both(L::eq(p[0], m1), L::eq(p[1], m1)));
        for_m2 = L::add(for_m2, L::both(L::eq(p[0], m2), L::eq(p[1], m2)));
    }
    V vote = L::sub(for_m2, for_m1);
    V mix_m = lanes_mix<L>(k, m1, m2);
    V by_vote = sel<L>(L::gt(vote, L::zero()), m2, sel<L>(L::gt(L::zero(), vote), m1, mix_m));

    V l1_b2 = L::eq(l1, b2), m2_l2 = L::eq(m2, l2), m1_l1 = L::eq(m1, l1);
    V br_a = L::but(L::but(L::both(m2_l2, L::eq(l2, b1)), l1_b2), L::eq(l2, b0));
    V br_b = L::but(L::but(L::both(m1_l1, l1_b2), L::eq(b1, l2)), L::eq(l1, b3));
    V br_apart = sel<L>(br_a, lanes_mix31<L>(k, l2, l1),
                        sel<L>(br_b, lanes_mix31<L>(k, l1, l2), lanes_mix<L>(k, l1, l2)));
    V m1_t2 = L::eq(m1, t2);
    V tr_a = L::but(L::but(L::both(m2_l2, L::eq(l2, t1)), m1_t2), L::eq(m2, t0));
    V tr_b = L::but(L::but(L::both(m1_l1, L::eq(l1, t2)), L::eq(t1, m2)), L::eq(m1, t3));
    V tr_apart =
        sel<L>(tr_a, lanes_mix31<L>(k, m2, m1), sel<L>(tr_b, lanes_mix31<L>(k, m1, m2), mix_m));

    V same = sel<L>(take_l1, l1, sel<L>(take_m1, m1, by_vote));
    V apart = L::either(L::either(take_l1, take_m1), voted);
    V tr = sel<L>(apart, same, tr_apart);
    V br = sel<L>(apart, same, br_apart);

    V mix_lm = lanes_mix<L>(k, l1, m1);
    V bl_when = L::either(
        L::but(L::both(take_m1, L::eq(m0, m1)), L::eq(m1, b2)),
        L::but(L::but(L::both(L::eq(m1, l0), L::eq(m2, m1)), L::eq(m0, l1)), L::eq(m1, b0)));
    V tl_when = L::either(
        L::but(L::both(take_l1, L::eq(l0, l1)), L::eq(l1, t2)),
        L::but(L::but(L::both(L::eq(m0, l1), L::eq(l2, l1)), L::eq(l0, m1)), L::eq(l1, t0)));
    L::store(o0, o1, x, sel<L>(tl_when, mix_lm, m1), tr, sel<L>(bl_when, mix_lm, l1), br);
}

// Groups from column x on while the group's neighbourhood, columns x-1 to x+N+1, lies
// inside the row; returns the first column left over.
template <class L>
static ALWAYS_INLINE int enlarge_groups(const Masks &m, const Rows &r, int x, uint8_t *o0,
                                        uint8_t *o1) {
    LaneMasks<L> k = {L::set1(m.half), L::set1(m.low), L::set1(m.quarter), L::set1(m.quarter_low),
                      L::set1(~m.channels)};
    for (; x + L::N + 1 <= r.w - 1; x += L::N) enlarge_group<L>(k, r, x, o0, o1);
    return x;
}

static int enlarge_groups8(const Masks &m, const Rows &r, int x, uint8_t *o0, uint8_t *o1) {
    return enlarge_groups<Lanes8>(m, r, x, o0, o1);
}

static int enlarge_groups4(const Masks &m, const Rows &r, int x, uint8_t *o0, uint8_t *o1) {
    return enlarge_groups<Lanes4>(m, r, x, o0, o1);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

static int widest_lanes() {
    return __builtin_cpu_supports("avx2") ? 8 : 1;
}
#else
static int widest_lanes() {
    return 1;
}
#endif

// The most lanes the pass uses: the widest the processor offers, unless narrowed.
static int lanes = 0;

int super2xsai_lanes(int most) {
    int widest = widest_lanes();
    lanes = 1;
    for (int n : {8, 4}) {
        if (n <= most && n <= widest) {
            lanes = n;
            break;
        }
    }
    return lanes;
}

// One source row into its two output lines.
template <class U>
static void enlarge_row(const Masks &k, const Rows &r, uint8_t *o0, uint8_t *o1) {
    int x = 0;
#if defined(LANES_AVX2)
    if (U::VECTOR && lanes > 1) {
        // Groups whose neighbourhoods need no edge repetition: column x-1 must exist,
        // and the first row's quirk covers x < 4.
        x = r.first ? 4 : 1;
        enlarge_pixels<U>(k, r, 0, x < r.w ? x : r.w, o0, o1);
        if (lanes >= 8) x = enlarge_groups8(k, r, x, o0, o1);
        x = enlarge_groups4(k, r, x, o0, o1);
    }
#endif
    enlarge_pixels<U>(k, r, x, r.w, o0, o1);
}

template <class U>
static void enlarge_area(const Masks &k, const uint8_t *src, int pitch, BITMAP *target, int w,
                         int h) {
    // Video and planar targets get their lines through the library, a line pair at a time.
    bool buffered = is_video_bitmap(target) || is_planar_bitmap(target);
    size_t line_bytes = (size_t)2 * w * U::BYTES;
    uint8_t *buffer = nullptr;
    if (buffered) {
        buffer = (uint8_t *)malloc(2 * line_bytes);
        if (!buffer) return;
    }
    for (int y = 0; y < h; y++) {
        auto row = [&](int i) { return src + (ptrdiff_t)pitch * (i < h - 1 ? i : h - 1); };
        Rows r = {row(y > 0 ? y - 1 : 0), row(y), row(y + 1), row(y + 2), y == 0, w};
        uint8_t *o0 = buffered ? buffer : target->line[2 * y];
        uint8_t *o1 = buffered ? buffer + line_bytes : target->line[2 * y + 1];
        enlarge_row<U>(k, r, o0, o1);
        if (buffered) {
            memcpy((void *)bmp_write_line(target, 2 * y), o0, line_bytes);
            memcpy((void *)bmp_write_line(target, 2 * y + 1), o1, line_bytes);
        }
    }
    bmp_unwrite_line(target);
    free(buffer);
}

void super2xsai_rows(const uint8_t *src, int pitch, BITMAP *target, unsigned w, unsigned h) {
    if (lanes == 0) super2xsai_lanes(8);
    Masks k = current_masks();
    switch (prepared_depth) {
    case 15:
    case 16:
        enlarge_area<Unit16>(k, src, pitch, target, (int)w, (int)h);
        break;
    case 24:
        enlarge_area<Unit24>(k, src, pitch, target, (int)w, (int)h);
        break;
    case 32:
        enlarge_area<Unit32>(k, src, pitch, target, (int)w, (int)h);
        break;
    }
}

void super2xsai_blit(BITMAP *src, BITMAP *dst, int s_x, int s_y, int d_x, int d_y, int w, int h) {
    if (!src || !dst || prepared_depth == 0 || bitmap_color_depth(src) != prepared_depth ||
        bitmap_color_depth(dst) != bitmap_color_depth(src))
        return;
    // The clipping runs on 64-bit values, so that no argument, however far off the
    // bitmaps, can overflow a sum or a doubling.
    int64_t sx = s_x, sy = s_y, dx = d_x, dy = d_y, cw = w, ch = h;
    if (sx >= src->cr || sy >= src->cb || dx >= dst->cr || dy >= dst->cb) return;
    if (sx + cw < src->cl || sy + ch < src->ct || dx + 2 * cw < dst->cl || dy + 2 * ch < dst->ct)
        return;

    // Clip the source, moving the destination by two pixels per source pixel cut.
    if (sx < src->cl) {
        int64_t c = src->cl - sx;
        dx += 2 * c;
        cw -= c;
        sx = src->cl;
    }
    if (sy < src->ct) {
        int64_t c = src->ct - sy;
        dy += 2 * c;
        ch -= c;
        sy = src->ct;
    }
    if (sx + cw > src->cr) cw = src->cr - sx;
    if (sy + ch > src->cb) ch = src->cb - sy;

    // Clip the destination; an odd overhang loses only the whole source pixels it covers.
    if (dx < dst->cl) {
        int64_t k = (dx - dst->cl) / 2;
        dx = dst->cl;
        cw += k;
        sx -= k;
    }
    if (dy < dst->ct) {
        int64_t k = (dy - dst->ct) / 2;
        dy = dst->ct;
        ch += k;
        sy -= k;
    }
    if (dx + 2 * cw > dst->cr) cw = (dst->cr - dx) / 2;
    if (dy + 2 * ch > dst->cb) ch = (dst->cb - dy) / 2;
    if (cw <= 0 || ch <= 0) return;

    // Everything now lies inside both bitmaps, so it fits an int again.
    s_x = (int)sx;
    s_y = (int)sy;
    d_x = (int)dx;
    d_y = (int)dy;
    w = (int)cw;
    h = (int)ch;
    if (w < MIN_AREA || h < MIN_AREA) {
        stretch_blit(src, dst, s_x, s_y, w, h, d_x, d_y, 2 * w, 2 * h);
        return;
    }

    // Without a sub-bitmap the enlargement lands at the destination's top-left corner.
    BITMAP *sub = nullptr;
    if (d_x != 0 || d_y != 0) sub = create_sub_bitmap(dst, d_x, d_y, 2 * w, 2 * h);
    BITMAP *target = sub ? sub : dst;
    int bytes = (bitmap_color_depth(src) + 7) / 8;
    int pitch = (int)(src->line[1] - src->line[0]);
    super2xsai_rows(src->line[s_y] + (ptrdiff_t)s_x * bytes, pitch, target, (unsigned)w,
                    (unsigned)h);
    if (sub) destroy_bitmap(sub);
}
