// super2xsai.cpp -- PLACEHOLDER: plain pixel doubling until the real enlarger lands
#include "display/super2xsai.h"

static int prepared_depth = 0;
int super2xsai_prepare(int depth) {
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return -1;
    prepared_depth = depth;
    return 0;
}
void super2xsai_blit(BITMAP *src, BITMAP *dst, int s_x, int s_y, int d_x, int d_y, int w, int h) {
    if (!src || !dst || bitmap_color_depth(src) != prepared_depth) return;
    stretch_blit(src, dst, s_x, s_y, w, h, d_x, d_y, 2 * w, 2 * h);
}
void super2xsai_rows(const uint8_t *, int, BITMAP *, unsigned, unsigned) {}
uint32_t super2xsai_blend(uint32_t a, uint32_t) { return a; }
uint32_t super2xsai_blend31(uint32_t a, uint32_t) { return a; }
