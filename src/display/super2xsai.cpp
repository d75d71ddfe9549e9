// super2xsai.cpp -- the Super2xSaI 2x enlarger: blending masks, clipping and the core pass
#include "display/super2xsai.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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
int super2xsai_depth() { return prepared_depth; }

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
#if defined(__SSE2__)
    enum { BYTES = 4, VECTOR = 1 };
#else
    enum { BYTES = 4, VECTOR = 0 };
#endif
    static uint32_t load(const uint8_t *row, int x) {
        uint32_t v;
        memcpy(&v, row + BYTES * x, BYTES);
        return v;
    }
    static void store(uint8_t *line, int x, uint32_t v) {
        memcpy(line + BYTES * x, &v, BYTES);
    }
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

// The decision rules for one source pixel; writes its 2x2 output block.
template <class U>
static inline void enlarge_pixel(const Masks &k, const Rows &r, int x, uint8_t *o0, uint8_t *o1) {
    uint32_t t0 = neighbour<U>(r, 0, x - 1), t1 = neighbour<U>(r, 0, x);
    uint32_t t2 = neighbour<U>(r, 0, x + 1), t3 = neighbour<U>(r, 0, x + 2);
    uint32_t m0 = neighbour<U>(r, 1, x - 1), m1 = neighbour<U>(r, 1, x);
    uint32_t m2 = neighbour<U>(r, 1, x + 1), m3 = neighbour<U>(r, 1, x + 2);
    uint32_t l0 = neighbour<U>(r, 2, x - 1), l1 = neighbour<U>(r, 2, x);
    uint32_t l2 = neighbour<U>(r, 2, x + 1), l3 = neighbour<U>(r, 2, x + 2);
    uint32_t b0 = neighbour<U>(r, 3, x - 1), b1 = neighbour<U>(r, 3, x);
    uint32_t b2 = neighbour<U>(r, 3, x + 1), b3 = neighbour<U>(r, 3, x + 2);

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

#if defined(__SSE2__)
// The same rules on four neighbouring 32-bit source pixels at once, as lane masks.
// Only for columns whose whole neighbourhood lies inside the area.
struct VMasks {
    __m128i half, low, quarter, quarter_low, outside;
};

static inline __m128i v_eq(__m128i a, __m128i b) {
    return _mm_cmpeq_epi32(a, b);
}
static inline __m128i v_sel(__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// a and not b
static inline __m128i v_but(__m128i a, __m128i b) {
    return _mm_andnot_si128(b, a);
}

static inline __m128i v_mix(const VMasks &k, __m128i a, __m128i b) {
    __m128i ha = _mm_srli_epi32(_mm_and_si128(a, k.half), 1);
    __m128i hb = _mm_srli_epi32(_mm_and_si128(b, k.half), 1);
    return _mm_add_epi32(_mm_add_epi32(ha, hb), _mm_and_si128(_mm_and_si128(a, b), k.low));
}

static inline __m128i v_mix31(const VMasks &k, __m128i a, __m128i b) {
    __m128i qa = _mm_srli_epi32(_mm_and_si128(a, k.quarter), 2);
    __m128i qb = _mm_srli_epi32(_mm_and_si128(b, k.quarter), 2);
    __m128i la = _mm_and_si128(a, k.quarter_low);
    __m128i lb = _mm_and_si128(b, k.quarter_low);
    __m128i high = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(qa, qa), qa), qb);
    __m128i low = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(la, la), la), lb);
    return _mm_add_epi32(high, _mm_and_si128(_mm_srli_epi32(low, 2), k.quarter_low));
}

static inline __m128i v_load(const uint8_t *row, int x) {
    return _mm_loadu_si128((const __m128i *)(row + 4 * x));
}

static inline void v_store(uint8_t *o0, uint8_t *o1, int x, __m128i tl, __m128i tr, __m128i bl,
                           __m128i br) {
    _mm_storeu_si128((__m128i *)(o0 + 8 * x), _mm_unpacklo_epi32(tl, tr));
    _mm_storeu_si128((__m128i *)(o0 + 8 * x + 16), _mm_unpackhi_epi32(tl, tr));
    _mm_storeu_si128((__m128i *)(o1 + 8 * x), _mm_unpacklo_epi32(bl, br));
    _mm_storeu_si128((__m128i *)(o1 + 8 * x + 16), _mm_unpackhi_epi32(bl, br));
}

static inline void enlarge_four(const VMasks &k, const Rows &r, int x, uint8_t *o0, uint8_t *o1) {
    __m128i m1 = v_load(r.at, x), m2 = v_load(r.at, x + 1);
    __m128i l1 = v_load(r.below, x), l2 = v_load(r.below, x + 1);
    // Flat 2x2 blocks are the bulk of a game picture: every rule then gives m1 or
    // mix(m1, m1), which is m1 itself when it has no bits outside the channels.
    __m128i flat = _mm_and_si128(_mm_and_si128(v_eq(m1, m2), v_eq(l1, l2)), v_eq(m1, l1));
    flat = _mm_and_si128(flat, v_eq(_mm_and_si128(m1, k.outside), _mm_setzero_si128()));
    if (_mm_movemask_epi8(flat) == 0xFFFF) {
        v_store(o0, o1, x, m1, m1, m1, m1);
        return;
    }
    __m128i t0 = v_load(r.above, x - 1), t1 = v_load(r.above, x);
    __m128i t2 = v_load(r.above, x + 1), t3 = v_load(r.above, x + 2);
    __m128i m0 = v_load(r.at, x - 1), m3 = v_load(r.at, x + 2);
    __m128i l0 = v_load(r.below, x - 1), l3 = v_load(r.below, x + 2);
    __m128i b0 = v_load(r.below2, x - 1), b1 = v_load(r.below2, x);
    __m128i b2 = v_load(r.below2, x + 1), b3 = v_load(r.below2, x + 2);

    __m128i l1_m2 = v_eq(l1, m2), m1_l2 = v_eq(m1, l2);
    __m128i take_l1 = v_but(l1_m2, m1_l2);
    __m128i take_m1 = v_but(m1_l2, l1_m2);
    __m128i voted = _mm_and_si128(l1_m2, m1_l2);

    // Votes as lane masks (-1 each): the sum of the m2 pairs minus the m1 pairs is the
    // vote; with m1 == m2 both sums are equal and the vote is 0.
    __m128i for_m1 = _mm_setzero_si128(), for_m2 = _mm_setzero_si128();
    const __m128i pairs[4][2] = {{l0, b1}, {m0, t1}, {b2, l3}, {t2, m3}};
    for (const auto &p : pairs) {
        for_m1 = _mm_add_epi32(for_m1, _mm_and_si128(v_eq(p[0], m1), v_eq(p[1], m1)));
        for_m2 = _mm_add_epi32(for_m2, _mm_and_si128(v_eq(p[0], m2), v_eq(p[1], m2)));
    }
    __m128i vote = _mm_sub_epi32(for_m2, for_m1);
    __m128i mix_m = v_mix(k, m1, m2);
    __m128i zero = _mm_setzero_si128();
    __m128i by_vote =
        v_sel(_mm_cmpgt_epi32(vote, zero), m2, v_sel(_mm_cmplt_epi32(vote, zero), m1, mix_m));

    __m128i l1_b2 = v_eq(l1, b2), m2_l2 = v_eq(m2, l2), m1_l1 = v_eq(m1, l1);
    __m128i br_a = v_but(v_but(_mm_and_si128(m2_l2, v_eq(l2, b1)), l1_b2), v_eq(l2, b0));
    __m128i br_b = v_but(v_but(_mm_and_si128(m1_l1, l1_b2), v_eq(b1, l2)), v_eq(l1, b3));
    __m128i br_apart =
        v_sel(br_a, v_mix31(k, l2, l1), v_sel(br_b, v_mix31(k, l1, l2), v_mix(k, l1, l2)));
    __m128i m1_t2 = v_eq(m1, t2);
    __m128i tr_a = v_but(v_but(_mm_and_si128(m2_l2, v_eq(l2, t1)), m1_t2), v_eq(m2, t0));
    __m128i tr_b = v_but(v_but(_mm_and_si128(m1_l1, v_eq(l1, t2)), v_eq(t1, m2)), v_eq(m1, t3));
    __m128i tr_apart = v_sel(tr_a, v_mix31(k, m2, m1), v_sel(tr_b, v_mix31(k, m1, m2), mix_m));

    __m128i same = v_sel(take_l1, l1, v_sel(take_m1, m1, by_vote));
    __m128i apart = _mm_or_si128(_mm_or_si128(take_l1, take_m1), voted);
    __m128i tr = v_sel(apart, same, tr_apart);
    __m128i br = v_sel(apart, same, br_apart);

    __m128i mix_lm = v_mix(k, l1, m1);
    __m128i m1_m0 = v_eq(m0, m1), l0_l1 = v_eq(l0, l1);
    __m128i bl_when = _mm_or_si128(
        v_but(_mm_and_si128(take_m1, m1_m0), v_eq(m1, b2)),
        v_but(v_but(_mm_and_si128(v_eq(m1, l0), v_eq(m2, m1)), v_eq(m0, l1)), v_eq(m1, b0)));
    __m128i tl_when = _mm_or_si128(
        v_but(_mm_and_si128(take_l1, l0_l1), v_eq(l1, t2)),
        v_but(v_but(_mm_and_si128(v_eq(m0, l1), v_eq(l2, l1)), v_eq(l0, m1)), v_eq(l1, t0)));
    v_store(o0, o1, x, v_sel(tl_when, mix_lm, m1), tr, v_sel(bl_when, mix_lm, l1), br);
}
#endif

// One source row into its two output lines.
template <class U>
static void enlarge_row(const Masks &k, const Rows &r, uint8_t *o0, uint8_t *o1) {
    int x = 0;
#if defined(__SSE2__)
    if (U::VECTOR) {
        // Groups of four whose neighbourhoods need no edge repetition: column x-1
        // must exist, x+5 must lie inside, and the first row's quirk covers x < 4.
        int start = r.first ? 4 : 1;
        for (; x < start && x < r.w; x++) enlarge_pixel<U>(k, r, x, o0, o1);
        VMasks v = {_mm_set1_epi32((int)k.half), _mm_set1_epi32((int)k.low),
                    _mm_set1_epi32((int)k.quarter), _mm_set1_epi32((int)k.quarter_low),
                    _mm_set1_epi32((int)~k.channels)};
        for (; x + 5 <= r.w - 1; x += 4) enlarge_four(v, r, x, o0, o1);
    }
#endif
    for (; x < r.w; x++) enlarge_pixel<U>(k, r, x, o0, o1);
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
    if (s_x >= src->cr || s_y >= src->cb || d_x >= dst->cr || d_y >= dst->cb) return;
    if (s_x + w < src->cl || s_y + h < src->ct || d_x + 2 * w < dst->cl || d_y + 2 * h < dst->ct)
        return;

    // Clip the source, moving the destination by two pixels per source pixel cut.
    if (s_x < src->cl) {
        int c = src->cl - s_x;
        d_x += 2 * c;
        w -= c;
        s_x = src->cl;
    }
    if (s_y < src->ct) {
        int c = src->ct - s_y;
        d_y += 2 * c;
        h -= c;
        s_y = src->ct;
    }
    if (s_x + w > src->cr) w = src->cr - s_x;
    if (s_y + h > src->cb) h = src->cb - s_y;

    // Clip the destination; an odd overhang loses only the whole source pixels it covers.
    if (d_x < dst->cl) {
        int k = (d_x - dst->cl) / 2;
        d_x = dst->cl;
        w += k;
        s_x -= k;
    }
    if (d_y < dst->ct) {
        int k = (d_y - dst->ct) / 2;
        d_y = dst->ct;
        h += k;
        s_y -= k;
    }
    if (d_x + 2 * w > dst->cr) w = (dst->cr - d_x) / 2;
    if (d_y + 2 * h > dst->cb) h = (dst->cb - d_y) / 2;
    if (w <= 0 || h <= 0) return;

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
