// super2xsai.cpp -- the Super2xSaI 2x enlarger: masks, clipping, the pass one pixel at a time
#include "display/super2xsai.h"

#include <cstdlib>
#include <cstring>

#include "display/super2xsai_kernels.h"

// The smallest area the 4x4 neighbourhood works on; smaller ones are simply doubled.
enum { MIN_AREA = 4 };

static uint32_t half_mask, low_mask, quarter_mask, quarter_low_mask;
static int prepared_depth = 0;

typedef Super2xsaiMix Masks;
typedef Super2xsaiRows Rows;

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

// The passes, widest first: how to tell whether the processor has one, and its groups.
typedef int (*GroupsFn)(const Masks &, const Rows &, int, uint8_t *, uint8_t *);
struct Path {
    int path;
    bool (*available)();
    GroupsFn groups; // none: one pixel at a time
};

static bool always() {
    return true;
}
#if defined(SUPER2XSAI_X86)
static bool has_avx2() {
    return __builtin_cpu_supports("avx2");
}
static bool has_sse2() {
    return __builtin_cpu_supports("sse2");
}
#endif

static const Path paths[] = {
#if defined(SUPER2XSAI_X86)
    {SUPER2XSAI_AVX2, has_avx2, super2xsai_groups_avx2},
    {SUPER2XSAI_SSE2, has_sse2, super2xsai_groups_sse2},
#endif
    {SUPER2XSAI_PIXELS, always, nullptr},
};

static const Path *path_in_use = nullptr;

int super2xsai_choose_path(int most) {
    path_in_use = &paths[sizeof paths / sizeof paths[0] - 1]; // one pixel at a time
    for (const Path &p : paths) {
        if (p.path <= most && p.available()) {
            path_in_use = &p;
            break;
        }
    }
    return path_in_use->path;
}

int super2xsai_path() {
    if (!path_in_use) super2xsai_choose_path(SUPER2XSAI_AVX2);
    return path_in_use->path;
}

// One source row into its two output lines.
template <class U>
static void enlarge_row(const Masks &k, GroupsFn groups, const Rows &r, uint8_t *o0, uint8_t *o1) {
    int x = 0;
    if (U::VECTOR && groups) {
        // Groups whose neighbourhoods need no edge repetition: column x-1 must exist,
        // and the first row's quirk covers x < 4.
        x = r.first ? 4 : 1;
        enlarge_pixels<U>(k, r, 0, x < r.w ? x : r.w, o0, o1);
        x = groups(k, r, x, o0, o1);
    }
    enlarge_pixels<U>(k, r, x, r.w, o0, o1);
}

template <class U>
static void enlarge_area(const Masks &k, GroupsFn groups, const uint8_t *src, int pitch,
                         BITMAP *target, int w, int h) {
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
        enlarge_row<U>(k, groups, r, o0, o1);
        if (buffered) {
            memcpy((void *)bmp_write_line(target, 2 * y), o0, line_bytes);
            memcpy((void *)bmp_write_line(target, 2 * y + 1), o1, line_bytes);
        }
    }
    bmp_unwrite_line(target);
    free(buffer);
}

void super2xsai_rows(const uint8_t *src, int pitch, BITMAP *target, unsigned w, unsigned h) {
    super2xsai_path(); // the widest the processor has, until a test or benchmark chooses
    Masks k = current_masks();
    GroupsFn groups = path_in_use->groups;
    switch (prepared_depth) {
    case 15:
    case 16:
        enlarge_area<Unit16>(k, groups, src, pitch, target, (int)w, (int)h);
        break;
    case 24:
        enlarge_area<Unit24>(k, groups, src, pitch, target, (int)w, (int)h);
        break;
    case 32:
        enlarge_area<Unit32>(k, groups, src, pitch, target, (int)w, (int)h);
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
