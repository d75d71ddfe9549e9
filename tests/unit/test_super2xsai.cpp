// test_super2xsai.cpp -- the Super2xSaI enlarger against a plain pixel-by-pixel model
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "display/super2xsai.h"
#include "test_support.h"

namespace {

const uint32_t SENTINEL = 0x00ABCDEF; // marks destination pixels nothing should touch

// --- The model: the sliding 4x4 window, written out pixel by pixel with getpixel ---

struct Field {
    int shift, bits;
};

// Colour channels of each pixel layout; the mixes work on each channel on its own.
const Field *fields_of(int depth) {
    static const Field f15[] = {{0, 5}, {5, 5}, {10, 5}};
    static const Field f16[] = {{0, 5}, {5, 6}, {11, 5}};
    static const Field f32[] = {{0, 8}, {8, 8}, {16, 8}};
    return depth == 15 ? f15 : depth == 16 ? f16 : f32;
}

uint32_t model_mix(int depth, uint32_t a, uint32_t b, int parts_a, int parts_b) {
    uint32_t out = 0;
    for (int i = 0; i < 3; i++) {
        const Field &f = fields_of(depth)[i];
        uint32_t max = (1u << f.bits) - 1;
        uint32_t ca = (a >> f.shift) & max, cb = (b >> f.shift) & max;
        out |= ((parts_a * ca + parts_b * cb) / (parts_a + parts_b)) << f.shift;
    }
    return out;
}

struct Model {
    int depth;
    uint32_t half(uint32_t a, uint32_t b) const { return model_mix(depth, a, b, 1, 1); }
    uint32_t three_one(uint32_t a, uint32_t b) const { return model_mix(depth, a, b, 3, 1); }

    // The four output pixels of one neighbourhood: top-left, top-right, bottom-left,
    // bottom-right. n[row][col] with rows T, M, L, B and columns x-1 .. x+2.
    void block(const uint32_t n[4][4], uint32_t out[4]) const {
        uint32_t T0 = n[0][0], T1 = n[0][1], T2 = n[0][2], T3 = n[0][3];
        uint32_t M0 = n[1][0], M1 = n[1][1], M2 = n[1][2], M3 = n[1][3];
        uint32_t L0 = n[2][0], L1 = n[2][1], L2 = n[2][2], L3 = n[2][3];
        uint32_t B0 = n[3][0], B1 = n[3][1], B2 = n[3][2], B3 = n[3][3];
        uint32_t right_top, right_bottom;
        if (L1 == M2 && M1 != L2) {
            right_top = right_bottom = L1;
        } else if (M1 == L2 && L1 != M2) {
            right_top = right_bottom = M1;
        } else if (M1 == L2 && L1 == M2) {
            const uint32_t pairs[4][2] = {{L0, B1}, {M0, T1}, {B2, L3}, {T2, M3}};
            int sum = 0;
            for (auto &p : pairs) {
                bool both_m1 = p[0] == M1 && p[1] == M1;
                bool both_m2 = p[0] == M2 && p[1] == M2;
                if (both_m1 && !both_m2) sum += 1;
                if (both_m2 && !both_m1) sum -= 1;
            }
            right_top = right_bottom = sum > 0 ? M2 : sum < 0 ? M1 : half(M1, M2);
        } else {
            if (M2 == L2 && L2 == B1 && L1 != B2 && L2 != B0)
                right_bottom = three_one(L2, L1);
            else if (M1 == L1 && L1 == B2 && B1 != L2 && L1 != B3)
                right_bottom = three_one(L1, L2);
            else
                right_bottom = half(L1, L2);
            if (M2 == L2 && L2 == T1 && M1 != T2 && M2 != T0)
                right_top = three_one(M2, M1);
            else if (M1 == L1 && L1 == T2 && T1 != M2 && M1 != T3)
                right_top = three_one(M1, M2);
            else
                right_top = half(M1, M2);
        }
        uint32_t left_bottom = L1;
        if (M1 == L2 && L1 != M2 && M0 == M1 && M1 != B2)
            left_bottom = half(L1, M1);
        else if (M1 == L0 && M2 == M1 && M0 != L1 && M1 != B0)
            left_bottom = half(L1, M1);
        uint32_t left_top = M1;
        if (L1 == M2 && M1 != L2 && L0 == L1 && L1 != T2)
            left_top = half(L1, M1);
        else if (M0 == L1 && L2 == L1 && L0 != M1 && L1 != T0)
            left_top = half(L1, M1);
        out[0] = left_top;
        out[1] = right_top;
        out[2] = left_bottom;
        out[3] = right_bottom;
    }

    // Enlarges the w x h area at (sx, sy) of src into out at (dx, dy), sliding the
    // window the way the description of the pass does, row -1 quirk included.
    void enlarge(BITMAP *src, int sx, int sy, int w, int h, BITMAP *out, int dx, int dy) const {
        auto px = [&](int row, int col) { return (uint32_t)getpixel(src, sx + col, sy + row); };
        int rows[4] = {0, 0, 1, 2};
        uint32_t n[4][4];
        for (int c = 0; c < 4; c++) n[0][c] = px(0, 0);
        n[1][0] = n[1][1] = px(0, 0);
        n[1][2] = px(0, 1);
        n[1][3] = px(0, 2);
        for (int r = 2; r < 4; r++) {
            n[r][0] = n[r][1] = px(rows[r], 0);
            n[r][2] = px(rows[r], 1);
            n[r][3] = px(rows[r], 2);
        }
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                uint32_t o[4];
                block(n, o);
                putpixel(out, dx + 2 * x, dy + 2 * y, o[0]);
                putpixel(out, dx + 2 * x + 1, dy + 2 * y, o[1]);
                putpixel(out, dx + 2 * x, dy + 2 * y + 1, o[2]);
                putpixel(out, dx + 2 * x + 1, dy + 2 * y + 1, o[3]);
                for (int r = 0; r < 4; r++) {
                    for (int c = 0; c < 3; c++) n[r][c] = n[r][c + 1];
                    if (x < w - 3) n[r][3] = px(rows[r], x + 3);
                }
            }
            for (int r = 0; r < 3; r++) rows[r] = rows[r + 1];
            if (y + 3 < h) rows[3]++;
            for (int r = 0; r < 4; r++) {
                n[r][0] = n[r][1] = px(rows[r], 0);
                n[r][2] = px(rows[r], 1);
                n[r][3] = px(rows[r], 2);
            }
        }
    }
};

// --- Pictures ---

BITMAP *filled(int depth, int w, int h, uint32_t colour) {
    BITMAP *b = create_bitmap_ex(depth, w, h);
    clear_to_color(b, (int)colour);
    return b;
}

// Random pixels from a handful of colours, so that the equality tests fire often; some
// carry bits outside the colour channels, which mixing clears and copying keeps.
BITMAP *random_picture(int depth, int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    const uint32_t palette32[] = {0x000000, 0xFFFFFF, 0x3366CC, 0xFF00FF, 0x7F000000 | 0x3366CC};
    const uint32_t palette16[] = {0x0000, 0xFFFF, 0x1234, 0xF81F, 0x8000 | 0x1234};
    uint32_t depth_bits = depth == 24 ? 0xFFFFFF : depth <= 16 ? 0xFFFF : 0xFFFFFFFF;
    BITMAP *b = create_bitmap_ex(depth, w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint32_t c = rng() % 8 == 0 ? rng()
                         : depth <= 16  ? palette16[rng() % 5]
                                        : palette32[rng() % 5];
            putpixel(b, x, y, (int)(c & depth_bits));
        }
    }
    return b;
}

// Tiles, text and a few round sprites on a dark background: what a round looks like.
BITMAP *game_picture(int w, int h, int depth = 32) {
    auto colour = [depth](int r, int g, int b) { return makecol_depth(depth, r, g, b); };
    BITMAP *b = filled(depth, w, h, (uint32_t)colour(0, 0, 40));
    BITMAP *tile = create_bitmap_ex(depth, 8, 8);
    clear_to_color(tile, colour(153, 0, 0));
    hline(tile, 0, 7, 7, colour(80, 0, 0));
    vline(tile, 7, 0, 7, colour(80, 0, 0));
    hline(tile, 0, 0, 6, colour(255, 120, 120));
    for (int x = 0; x < w; x += 8) {
        blit(tile, b, 0, 0, x, 0, 8, 8);
        blit(tile, b, 0, 0, x, h - 8, 8, 8);
    }
    for (int x = 16; x < w / 2; x += 8) blit(tile, b, 0, 0, x, h / 2, 8, 8);
    textout_ex(b, font, "1UP 00200", 4, 12, colour(68, 204, 68), -1);
    for (int i = 0; i < 3; i++) {
        int cx = 20 + i * 37, cy = h / 2 - 9;
        circlefill(b, cx, cy, 7, colour(0, 255, 204));
        putpixel(b, cx - 2, cy - 2, colour(255, 255, 255));
        putpixel(b, cx + 2, cy - 2, colour(255, 255, 255));
        line(b, cx - 7, cy + 8, cx + 7, cy + 1, colour(255, 255, 0));
    }
    destroy_bitmap(tile);
    return b;
}

// Where two bitmaps first differ inside a rectangle, or "" when they agree.
std::string first_difference(BITMAP *got, BITMAP *want, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) {
            if (getpixel(got, x, y) != getpixel(want, x, y)) {
                std::ostringstream s;
                s << std::hex << "at (" << std::dec << x << ", " << y << ") got 0x" << std::hex
                  << (uint32_t)getpixel(got, x, y) << " want 0x" << (uint32_t)getpixel(want, x, y);
                return s.str();
            }
        }
    }
    return "";
}

// Pixels of a bitmap that differ from the sentinel, inside a rectangle.
int touched(BITMAP *b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) n += (uint32_t)getpixel(b, x, y) != SENTINEL;
    return n;
}

// A fresh process has prepared no depth, so nothing may be enlarged yet. The death
// test's child is a new run of this program, whatever the tests before it prepared.
TEST(Super2xsaiUnprepared, DrawsNothingBeforeTheFirstPreparation) {
    EXPECT_EXIT(
        {
            BITMAP *src = filled(32, 8, 8, 0x123456);
            BITMAP *dst = filled(32, 16, 16, SENTINEL);
            super2xsai_blit(src, dst, 0, 0, 0, 0, 8, 8);
            super2xsai_blit(src, dst, 0, 0, 0, 0, 2, 2); // not even the small-area stretch
            bool untouched = super2xsai_depth() == 0 && touched(dst, 0, 0, 16, 16) == 0;
            destroy_bitmap(src);
            destroy_bitmap(dst);
            exit(untouched ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

class Super2xsai : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(super2xsai_prepare(32), 0); }
    void TearDown() override { super2xsai_prepare(32); }
};

// --- Masks and mixes ---

struct MaskCase {
    int depth;
    Super2xsaiMasks want;
};

TEST_F(Super2xsai, PreparesTheMasksOfEachDepth) {
    const MaskCase cases[] = {
        {15, {0x7BDE7BDE, 0x04210421, 0x739C739C, 0x0C630C63}},
        {16, {0xF7DEF7DE, 0x08210821, 0xE79CE79C, 0x18631863}},
        {24, {0x00FEFEFE, 0x00010101, 0x00FCFCFC, 0x00030303}},
        {32, {0x00FEFEFE, 0x00010101, 0x00FCFCFC, 0x00030303}},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_EQ(super2xsai_prepare(c.depth), 0);
        Super2xsaiMasks m = super2xsai_masks();
        EXPECT_EQ(m.half, c.want.half);
        EXPECT_EQ(m.low, c.want.low);
        EXPECT_EQ(m.quarter, c.want.quarter);
        EXPECT_EQ(m.quarter_low, c.want.quarter_low);
        EXPECT_EQ(super2xsai_depth(), c.depth);
    }
}

TEST_F(Super2xsai, RefusesOtherDepthsAndKeepsItsState) {
    Super2xsaiMasks before = super2xsai_masks();
    for (int depth : {8, 0, -1, 17, 31, 64}) {
        EXPECT_EQ(super2xsai_prepare(depth), -1) << depth;
        EXPECT_EQ(super2xsai_depth(), 32);
        EXPECT_EQ(super2xsai_masks().half, before.half);
        EXPECT_EQ(super2xsai_masks().quarter_low, before.quarter_low);
    }
    // Still enlarging at 32 bits.
    BITMAP *src = filled(32, 4, 4, 0x123456);
    BITMAP *dst = filled(32, 8, 8, SENTINEL);
    super2xsai_blit(src, dst, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(touched(dst, 0, 0, 8, 8), 64);
    destroy_bitmap(src);
    destroy_bitmap(dst);
}

TEST_F(Super2xsai, MixesPerChannelRoundingDown) {
    EXPECT_EQ(super2xsai_blend31(0xFFFFFF, 0x000000), 0xBFBFBFu);
    EXPECT_EQ(super2xsai_blend31(0x000000, 0xFFFFFF), 0x3F3F3Fu);
    EXPECT_EQ(super2xsai_blend(0xFF0000, 0x0000FF), 0x7F007Fu);
    EXPECT_EQ(super2xsai_blend(0x0000FF, 0xFF0000), 0x7F007Fu);
    // Bits outside the channels are dropped by a mix, and no carry crosses channels.
    EXPECT_EQ(super2xsai_blend(0xFF123456, 0xFF123456), 0x123456u);
    EXPECT_EQ(super2xsai_blend(0x01FF01, 0x000101), 0x008001u);
    // The mask arithmetic against per-channel averages over many colour pairs, at the
    // depths whose layouts differ.
    std::mt19937 rng(7);
    for (int depth : {15, 16, 32}) {
        ASSERT_EQ(super2xsai_prepare(depth), 0);
        Model model{depth};
        uint32_t bits = depth == 32 ? 0xFFFFFFFF : 0xFFFF;
        for (int i = 0; i < 2000; i++) {
            uint32_t a = rng() & bits, b = rng() & bits;
            ASSERT_EQ(super2xsai_blend(a, b), model.half(a, b)) << depth << " " << a << " " << b;
            ASSERT_EQ(super2xsai_blend31(a, b), model.three_one(a, b))
                << depth << " " << a << " " << b;
        }
    }
}

// --- The shapes the scaler is for ---

TEST_F(Super2xsai, UniformAreaStaysFlat) {
    const uint32_t colour = 0x7F336699; // with bits outside the channels
    BITMAP *src = filled(32, 12, 9, colour);
    BITMAP *dst = filled(32, 24, 18, SENTINEL);
    super2xsai_blit(src, dst, 0, 0, 0, 0, 12, 9);
    for (int y = 0; y < 18; y++) {
        for (int x = 0; x < 24; x++) {
            uint32_t want = x % 2 == 0 ? colour : colour & 0xFFFFFF;
            ASSERT_EQ((uint32_t)getpixel(dst, x, y), want) << x << "," << y;
        }
    }
    destroy_bitmap(src);
    destroy_bitmap(dst);
}

// One-pixel lines on a uniform background, across the whole area.
TEST_F(Super2xsai, OnePixelLines) {
    const uint32_t bg = 0x102030, ink = 0xF0E0D0;
    const int w = 16, h = 12, r = 5, c = 6;
    BITMAP *src = filled(32, w, h, bg);
    BITMAP *dst = filled(32, 2 * w, 2 * h, SENTINEL);

    {
        SCOPED_TRACE("horizontal");
        hline(src, 0, r, w - 1, ink);
        super2xsai_blit(src, dst, 0, 0, 0, 0, w, h);
        for (int y = 0; y < 2 * h; y++)
            for (int x = 0; x < 2 * w; x++)
                ASSERT_EQ((uint32_t)getpixel(dst, x, y), (y == 2 * r - 1 || y == 2 * r) ? ink : bg)
                    << x << "," << y;
    }
    {
        SCOPED_TRACE("vertical");
        clear_to_color(src, bg);
        vline(src, c, 0, h - 1, ink);
        super2xsai_blit(src, dst, 0, 0, 0, 0, w, h);
        uint32_t mixed = super2xsai_blend(ink, bg);
        for (int y = 0; y < 2 * h; y++) {
            for (int x = 0; x < 2 * w; x++) {
                uint32_t want = x == 2 * c ? ink : (x == 2 * c - 1 || x == 2 * c + 1) ? mixed : bg;
                ASSERT_EQ((uint32_t)getpixel(dst, x, y), want) << x << "," << y;
            }
        }
    }
    {
        SCOPED_TRACE("diagonal");
        clear_to_color(src, bg);
        for (int i = 0; i < h; i++) putpixel(src, i, i, ink);
        super2xsai_blit(src, dst, 0, 0, 0, 0, w, h);
        // Away from the bottom edge: two adjacent ink pixels per output row, starting at
        // the row's own column, and nothing mixed.
        for (int y = 0; y < 2 * h - 2; y++) {
            int first = -1, count = 0;
            for (int x = 0; x < 2 * w; x++) {
                uint32_t p = getpixel(dst, x, y);
                ASSERT_TRUE(p == ink || p == bg) << x << "," << y;
                if (p == ink && first < 0) first = x;
                count += p == ink;
            }
            EXPECT_EQ(count, 2) << "row " << y;
            EXPECT_EQ((uint32_t)getpixel(dst, first + 1, y), ink) << "row " << y;
            EXPECT_EQ(first, y) << "row " << y; // one step right per output row
        }
    }
    destroy_bitmap(src);
    destroy_bitmap(dst);
}

// --- The front door: clipping and fall-backs ---

TEST_F(Super2xsai, WholeFrameCallCutsToTheSourceAndRewritesTheBuffer) {
    BITMAP *frame = game_picture(320, 200);
    BITMAP *buffer = filled(32, 640, 400, SENTINEL);
    BITMAP *want = filled(32, 640, 400, SENTINEL);
    super2xsai_blit(frame, buffer, 0, 0, 0, 0, 640, 400);
    Model{32}.enlarge(frame, 0, 0, 320, 200, want, 0, 0);
    EXPECT_EQ(first_difference(buffer, want, 0, 0, 640, 400), "");
    EXPECT_EQ(touched(buffer, 0, 0, 640, 400), touched(want, 0, 0, 640, 400));
    EXPECT_GT(touched(want, 0, 0, 640, 400), 640 * 400 - 100);
    destroy_bitmap(frame);
    destroy_bitmap(buffer);
    destroy_bitmap(want);
}

TEST_F(Super2xsai, OddOverhangOnTheLeftDropsOneSourceColumn) {
    BITMAP *src = random_picture(32, 20, 10, 1);
    BITMAP *dst = filled(32, 40, 20, SENTINEL);
    BITMAP *want = filled(32, 40, 20, SENTINEL);
    super2xsai_blit(src, dst, 0, 0, -3, 0, 20, 10);
    // k = -1: d_x 0, w 19, s_x 1.
    Model{32}.enlarge(src, 1, 0, 19, 10, want, 0, 0);
    EXPECT_EQ(first_difference(dst, want, 0, 0, 40, 20), "");
    EXPECT_EQ(touched(dst, 38, 0, 2, 20), 0);
    destroy_bitmap(src);
    destroy_bitmap(dst);
    destroy_bitmap(want);
}

TEST_F(Super2xsai, NarrowDestinationLeavesItsLastColumn) {
    BITMAP *src = random_picture(32, 64, 10, 2);
    BITMAP *dst = filled(32, 160, 20, SENTINEL);
    BITMAP *want = filled(32, 160, 20, SENTINEL);
    set_clip_rect(dst, 0, 0, 100, 19); // cr = 101
    super2xsai_blit(src, dst, 0, 0, 0, 0, 64, 10);
    Model{32}.enlarge(src, 0, 0, 50, 10, want, 0, 0);
    EXPECT_EQ(first_difference(dst, want, 0, 0, 160, 20), "");
    EXPECT_EQ(touched(dst, 100, 0, 60, 20), 0);
    destroy_bitmap(src);
    destroy_bitmap(dst);
    destroy_bitmap(want);
}

struct StretchCase {
    const char *name;
    int src_w, src_h, s_x, s_y, w, h; // the call
    int cut_x, cut_y, cut_w, cut_h;   // the area left after clipping
};

TEST_F(Super2xsai, SmallAreasAreDoubledWithAStretch) {
    const StretchCase cases[] = {
        {"3 by 200", 320, 200, 10, 0, 3, 200, 10, 0, 3, 200},
        {"3 wide after clipping", 40, 30, 37, 5, 10, 20, 37, 5, 3, 20},
        {"1 high", 40, 30, 2, 9, 30, 1, 2, 9, 30, 1},
        {"4 by 3", 40, 30, 0, 27, 4, 8, 0, 27, 4, 3},
    };
    for (const StretchCase &c : cases) {
        SCOPED_TRACE(c.name);
        BITMAP *src = random_picture(32, c.src_w, c.src_h, 3);
        BITMAP *dst = filled(32, 2 * c.src_w, 2 * c.src_h, SENTINEL);
        super2xsai_blit(src, dst, c.s_x, c.s_y, 0, 0, c.w, c.h);
        for (int y = 0; y < 2 * c.src_h; y++) {
            for (int x = 0; x < 2 * c.src_w; x++) {
                bool inside = x < 2 * c.cut_w && y < 2 * c.cut_h;
                uint32_t want = inside ? getpixel(src, c.cut_x + x / 2, c.cut_y + y / 2) : SENTINEL;
                ASSERT_EQ((uint32_t)getpixel(dst, x, y), want) << x << "," << y;
            }
        }
        destroy_bitmap(src);
        destroy_bitmap(dst);
    }
}

struct NothingCase {
    const char *name;
    int src_depth, dst_depth;
    int s_x, s_y, d_x, d_y, w, h;
};

TEST_F(Super2xsai, DrawsNothingForMismatchesAndEmptyAreas) {
    const NothingCase cases[] = {
        {"16-bit source", 16, 32, 0, 0, 0, 0, 8, 8},
        {"16-bit destination", 32, 16, 0, 0, 0, 0, 8, 8},
        {"15 against prepared 32", 15, 15, 0, 0, 0, 0, 8, 8},
        {"source right of its clip", 32, 32, 16, 0, 0, 0, 8, 8},
        {"destination below its clip", 32, 32, 0, 0, 0, 32, 8, 8},
        {"source ends left of its clip", 32, 32, -9, 0, 0, 0, 8, 8},
        {"destination ends above its clip", 32, 32, 0, 0, 0, -17, 8, 8},
        {"zero width", 32, 32, 0, 0, 0, 0, 0, 8},
        {"clipped to nothing", 32, 32, -8, 0, 0, 0, 8, 8},
        {"one destination pixel wide", 32, 32, 0, 0, 31, 0, 8, 8},
        {"destination as far left as an int goes", 32, 32, 0, 0, INT_MIN, 0, INT_MAX, 8},
        {"source as far up as an int goes", 32, 32, 0, INT_MIN, 0, 0, 8, INT_MAX},
    };
    for (const NothingCase &c : cases) {
        SCOPED_TRACE(c.name);
        BITMAP *src = random_picture(c.src_depth, 16, 16, 4);
        BITMAP *dst = filled(c.dst_depth, 32, 32, 0x1234);
        super2xsai_blit(src, dst, c.s_x, c.s_y, c.d_x, c.d_y, c.w, c.h);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) ASSERT_EQ(getpixel(dst, x, y), 0x1234) << x << "," << y;
        destroy_bitmap(src);
        destroy_bitmap(dst);
    }
    super2xsai_blit(nullptr, nullptr, 0, 0, 0, 0, 8, 8);
}

// --- The optimised pass against the model ---

struct AreaCase {
    const char *name;
    int depth;
    int src_w, src_h;               // source bitmap; a game picture when depth is 0
    int s_x, s_y, w, h;             // the call's area
    int dst_w, dst_h;               // destination bitmap
    int d_x, d_y;                   // and the call's place in it
    int cut_x, cut_y, cut_w, cut_h; // the area after clipping, by hand
    int place_x, place_y;           // and where its enlargement lands
};

const AreaCase area_cases[] = {
    {"4x4", 32, 4, 4, 0, 0, 4, 4, 8, 8, 0, 0, 0, 0, 4, 4, 0, 0},
    {"5x7", 32, 5, 7, 0, 0, 5, 7, 10, 14, 0, 0, 0, 0, 5, 7, 0, 0},
    {"4x5 in a corner", 32, 12, 12, 8, 7, 4, 5, 20, 20, 6, 3, 8, 7, 4, 5, 6, 3},
    {"9 wide, odd group tail", 32, 9, 6, 0, 0, 9, 6, 18, 12, 0, 0, 0, 0, 9, 6, 0, 0},
    {"15 wide, a group of eight then one of four", 32, 15, 9, 0, 0, 15, 9, 30, 18, 0, 0, 0, 0, 15,
     9, 0, 0},
    {"37x23 random", 32, 37, 23, 0, 0, 37, 23, 74, 46, 0, 0, 0, 0, 37, 23, 0, 0},
    {"inner area at an offset", 32, 60, 40, 7, 5, 41, 29, 100, 80, 9, 11, 7, 5, 41, 29, 9, 11},
    {"source clipped on all sides", 32, 30, 20, -5, -3, 50, 40, 100, 100, 2, 4, 0, 0, 30, 20, 12,
     10},
    {"destination clipped on all sides", 32, 40, 40, 0, 0, 40, 40, 50, 44, -7, -4, 3, 2, 25, 22, 0,
     0},
    {"the largest area an int holds", 32, 20, 12, 0, 0, INT_MAX, INT_MAX, 40, 24, 0, 0, 0, 0, 20,
     12, 0, 0},
    {"whole random frame", 32, 320, 200, 0, 0, 640, 400, 640, 400, 0, 0, 0, 0, 320, 200, 0, 0},
    {"game picture", 0, 320, 200, 0, 0, 320, 200, 640, 400, 0, 0, 0, 0, 320, 200, 0, 0},
    {"game picture, a window of it", 0, 320, 200, 50, 40, 101, 57, 300, 200, 13, 17, 50, 40, 101,
     57, 13, 17},
    {"16-bit", 16, 37, 23, 0, 0, 37, 23, 74, 46, 0, 0, 0, 0, 37, 23, 0, 0},
    {"16-bit at an offset", 16, 30, 20, 3, 2, 21, 15, 60, 40, 5, 1, 3, 2, 21, 15, 5, 1},
    {"15-bit", 15, 19, 11, 0, 0, 19, 11, 38, 22, 0, 0, 0, 0, 19, 11, 0, 0},
    {"24-bit", 24, 23, 17, 0, 0, 23, 17, 46, 34, 0, 0, 0, 0, 23, 17, 0, 0},
    {"24-bit at an offset", 24, 30, 20, 3, 2, 21, 15, 60, 40, 5, 1, 3, 2, 21, 15, 5, 1},
    {"16-bit source clipped on all sides", 16, 30, 20, -5, -3, 50, 40, 100, 100, 2, 4, 0, 0, 30, 20,
     12, 10},
    {"15-bit destination clipped on all sides", 15, 40, 40, 0, 0, 40, 40, 50, 44, -7, -4, 3, 2, 25,
     22, 0, 0},
    {"24-bit destination clipped on all sides", 24, 40, 40, 0, 0, 40, 40, 50, 44, -7, -4, 3, 2, 25,
     22, 0, 0},
    {"24-bit narrow destination", 24, 64, 10, 0, 0, 64, 10, 81, 20, 0, 0, 0, 0, 40, 10, 0, 0},
};

class Super2xsaiArea : public testing::TestWithParam<AreaCase> {};

void PrintTo(const AreaCase &c, std::ostream *os) {
    *os << c.name;
}

// Every pass, from one pixel at a time to the widest groups the processor offers, must
// give the model's picture.
TEST_P(Super2xsaiArea, MatchesTheModelAtEveryWidth) {
    const AreaCase &c = GetParam();
    int depth = c.depth ? c.depth : 32;
    ASSERT_EQ(super2xsai_prepare(depth), 0);
    for (unsigned seed = 0; seed < (c.depth ? 6u : 1u); seed++) {
        SCOPED_TRACE(seed);
        BITMAP *src = c.depth ? random_picture(depth, c.src_w, c.src_h, seed)
                              : game_picture(c.src_w, c.src_h);
        BITMAP *want = filled(depth, c.dst_w, c.dst_h, SENTINEL);
        Model{depth}.enlarge(src, c.cut_x, c.cut_y, c.cut_w, c.cut_h, want, c.place_x, c.place_y);
        for (int path : {SUPER2XSAI_PIXELS, SUPER2XSAI_SSE2, SUPER2XSAI_AVX2}) {
            if (super2xsai_choose_path(path) != path) continue; // not on this processor
            SCOPED_TRACE(testing::Message() << "pass " << path);
            BITMAP *got = filled(depth, c.dst_w, c.dst_h, SENTINEL);
            super2xsai_blit(src, got, c.s_x, c.s_y, c.d_x, c.d_y, c.w, c.h);
            EXPECT_EQ(first_difference(got, want, 0, 0, c.dst_w, c.dst_h), "");
            destroy_bitmap(got);
        }
        destroy_bitmap(src);
        destroy_bitmap(want);
    }
    super2xsai_choose_path(SUPER2XSAI_AVX2);
    super2xsai_prepare(32);
}

INSTANTIATE_TEST_SUITE_P(Areas, Super2xsaiArea, testing::ValuesIn(area_cases),
                         [](const testing::TestParamInfo<AreaCase> &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

// --- Every pass, whole pictures, against the model ---

struct PathName {
    int path;
    const char *name;
};
const PathName every_path[] = {
    {SUPER2XSAI_PIXELS, "one pixel"}, {SUPER2XSAI_SSE2, "SSE2"}, {SUPER2XSAI_AVX2, "AVX2"}};

// Enlarges the whole of src on every pass the processor has; the first difference from
// the model, naming the pass, or "" when all agree. The depth must be prepared.
std::string every_path_against_model(BITMAP *src) {
    int depth = bitmap_color_depth(src), w = src->w, h = src->h;
    BITMAP *want = filled(depth, 2 * w, 2 * h, SENTINEL);
    Model{depth}.enlarge(src, 0, 0, w, h, want, 0, 0);
    std::string diff;
    for (const PathName &p : every_path) {
        if (super2xsai_choose_path(p.path) != p.path) continue; // not on this processor
        BITMAP *got = filled(depth, 2 * w, 2 * h, SENTINEL);
        super2xsai_blit(src, got, 0, 0, 0, 0, w, h);
        std::string d = first_difference(got, want, 0, 0, 2 * w, 2 * h);
        destroy_bitmap(got);
        if (!d.empty()) {
            diff = std::string(p.name) + ": " + d;
            break;
        }
    }
    destroy_bitmap(want);
    super2xsai_choose_path(SUPER2XSAI_AVX2);
    return diff;
}

// A colour of each depth, the bits outside its channels (none at 16 and 24 bits), and
// another colour for the odd pixel.
struct DepthColours {
    int depth;
    uint32_t colour, outside, other;
};
const DepthColours depth_colours[] = {
    {15, 0x1234, 0x8000, 0x7C1F},
    {16, 0x1234, 0, 0xF81F},
    {24, 0x123456, 0, 0xFF00FF},
    {32, 0x123456, 0x7F000000, 0xFF00FF},
};

#if defined(__x86_64__) || defined(__i386__)
// What the processor offers, as the kernel reports it: the scaler asks the processor
// itself, so this is a second opinion, not the same question again.
bool cpuinfo_has(const std::string &flag) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("flags", 0) != 0) continue;
        return (line + " ").find(" " + flag + " ") != std::string::npos;
    }
    return false;
}

int widest_in_cpuinfo() {
    return cpuinfo_has("avx2")   ? SUPER2XSAI_AVX2
           : cpuinfo_has("sse2") ? SUPER2XSAI_SSE2
                                 : SUPER2XSAI_PIXELS;
}

// A fresh process takes the widest pass its processor has, before anything chooses.
TEST(Super2xsaiPaths, StartsOnTheWidestPassTheProcessorHas) {
    const int widest = widest_in_cpuinfo();
    EXPECT_EXIT(exit(super2xsai_path() == widest ? 0 : 1), testing::ExitedWithCode(0), "")
        << "the processor's widest is " << widest;
}

// Asked for at most a width, the scaler takes the widest pass up to it that the
// processor has, and one pixel at a time below every pass.
TEST(Super2xsaiPaths, ChoosesTheWidestTheProcessorHasUpToTheOneAskedFor) {
    const int widest = widest_in_cpuinfo();
    const struct {
        int most, chosen;
    } cases[] = {
        {SUPER2XSAI_AVX2, widest},
        {SUPER2XSAI_SSE2, widest < SUPER2XSAI_SSE2 ? widest : SUPER2XSAI_SSE2},
        {7, widest < SUPER2XSAI_SSE2 ? widest : SUPER2XSAI_SSE2},
        {SUPER2XSAI_PIXELS, SUPER2XSAI_PIXELS},
        {0, SUPER2XSAI_PIXELS},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(super2xsai_choose_path(c.most), c.chosen) << "at most " << c.most;
        EXPECT_EQ(super2xsai_path(), c.chosen) << "in use after asking for " << c.most;
    }
    super2xsai_choose_path(SUPER2XSAI_AVX2);
}
#endif

// Random, game-like and flat pictures at every depth. 45 columns take groups of eight
// and of four and a one-pixel tail; the flat colours carry bits outside the channels
// where the depth has any, which a mix clears and a copy keeps.
TEST_F(Super2xsai, EveryPassMatchesTheModelOnEveryKindOfPictureAtEveryDepth) {
    for (const DepthColours &d : depth_colours) {
        SCOPED_TRACE(testing::Message() << d.depth << " bpp");
        ASSERT_EQ(super2xsai_prepare(d.depth), 0);
        for (unsigned seed = 0; seed < 4; seed++) {
            BITMAP *src = random_picture(d.depth, 45, 13, 100 + seed);
            EXPECT_EQ(every_path_against_model(src), "") << "random " << seed;
            destroy_bitmap(src);
        }
        for (int w : {45, 320}) {
            BITMAP *src = game_picture(w, w == 320 ? 200 : 40, d.depth);
            EXPECT_EQ(every_path_against_model(src), "") << "game-like " << w;
            destroy_bitmap(src);
        }
        for (uint32_t colour : {d.colour, d.colour | d.outside}) {
            BITMAP *src = filled(d.depth, 45, 13, colour);
            EXPECT_EQ(every_path_against_model(src), "") << "flat " << std::hex << colour;
            destroy_bitmap(src);
        }
    }
}

// One pixel different in a flat area, at every place of a 21x7 area: every lane of the
// groups of eight (columns 1 to 16) and four, the columns around them, the first row's
// quirk and the repeated last rows and columns. The odd pixel is another colour, the
// next colour down, or the same channels with other bits outside them.
TEST_F(Super2xsai, EveryPassMatchesTheModelWithOnePixelOffAFlatArea) {
    const int w = 21, h = 7;
    for (const DepthColours &d : depth_colours) {
        SCOPED_TRACE(testing::Message() << d.depth << " bpp");
        ASSERT_EQ(super2xsai_prepare(d.depth), 0);
        const uint32_t grounds[] = {d.colour, d.colour | d.outside};
        for (int g = 0; g < (d.outside ? 2 : 1); g++) {
            uint32_t ground = grounds[g];
            for (uint32_t odd : {d.other, ground - 1, ground ^ d.outside}) {
                if (odd == ground) continue;
                BITMAP *src = filled(d.depth, w, h, ground);
                for (int y = 0; y < h; y++) {
                    for (int x = 0; x < w; x++) {
                        putpixel(src, x, y, (int)odd);
                        std::string diff = every_path_against_model(src);
                        putpixel(src, x, y, (int)ground);
                        ASSERT_EQ(diff, "") << std::hex << "0x" << odd << " on 0x" << ground
                                            << std::dec << " at (" << x << ", " << y << ")";
                    }
                }
                destroy_bitmap(src);
            }
        }
    }
}

// Every width from the smallest the rules take up to where the groups of eight start
// to repeat, a few heights, every depth.
TEST_F(Super2xsai, EveryPassMatchesTheModelOnNarrowAreas) {
    for (const DepthColours &d : depth_colours) {
        SCOPED_TRACE(testing::Message() << d.depth << " bpp");
        ASSERT_EQ(super2xsai_prepare(d.depth), 0);
        for (int w = 4; w <= 20; w++) {
            for (int h : {4, 5, 9}) {
                BITMAP *src = random_picture(d.depth, w, h, (unsigned)(w * 16 + h));
                EXPECT_EQ(every_path_against_model(src), "") << w << "x" << h;
                destroy_bitmap(src);
            }
        }
    }
}

// Video and planar targets are written through line buffers and the library's line
// access; a memory bitmap flagged as one takes that road.
TEST_F(Super2xsai, LineBufferedTargetsGetTheSamePicture) {
    for (unsigned long flag : {(unsigned long)BMP_ID_VIDEO, (unsigned long)BMP_ID_PLANAR}) {
        SCOPED_TRACE(flag);
        BITMAP *src = random_picture(32, 21, 13, 5);
        BITMAP *got = filled(32, 42, 26, SENTINEL);
        BITMAP *want = filled(32, 42, 26, SENTINEL);
        unsigned long id = got->id;
        got->id |= flag;
        super2xsai_rows(src->line[0], (int)(src->line[1] - src->line[0]), got, 21, 13);
        got->id = id;
        Model{32}.enlarge(src, 0, 0, 21, 13, want, 0, 0);
        EXPECT_EQ(first_difference(got, want, 0, 0, 42, 26), "");
        destroy_bitmap(src);
        destroy_bitmap(got);
        destroy_bitmap(want);
    }
}

} // namespace
