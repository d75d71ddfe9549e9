// super2xsai_kernels.h -- what the Super2xSaI pass shares with its vector kernels
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define SUPER2XSAI_X86 1
#endif

// The blending masks, handed to the kernels by value: read from globals, every store to
// the picture could alias them and force a reload per pixel.
struct Super2xsaiMix {
    uint32_t half, low, quarter, quarter_low;
    uint32_t channels; // every bit that belongs to a colour channel
};

// The four source rows of one output row pair: above, at, below and two below.
struct Super2xsaiRows {
    const uint8_t *above, *at, *below, *below2;
    bool first; // the row above is row 0 read with the first row's quirk
    int w;
};

#if defined(SUPER2XSAI_X86)
// The rules on groups of neighbouring 32-bit pixels, one per lane, from column x on
// while a group's whole neighbourhood (columns x - 1 to x + lanes + 1) lies inside the
// row; each returns the first column left over. The AVX2 kernel takes eight pixels at a
// time and four for a row's tail, the SSE2 one four. Call each only where the
// processor has its instructions.
int super2xsai_groups_avx2(const Super2xsaiMix &k, const Super2xsaiRows &r, int x, uint8_t *o0,
                           uint8_t *o1);
int super2xsai_groups_sse2(const Super2xsaiMix &k, const Super2xsaiRows &r, int x, uint8_t *o0,
                           uint8_t *o1);
#endif
