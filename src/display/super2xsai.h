// super2xsai.h -- the Super2xSaI 2x enlarger for pixel art
#pragma once

#include <allegro.h>
#include <cstdint>

// Builds the blending masks for a colour depth: 0 on success, -1 for a depth other
// than 15, 16, 24 or 32 (nothing changes then).
int super2xsai_prepare(int depth);

// Enlarges the w x h area at (s_x, s_y) of src into the 2w x 2h area at (d_x, d_y)
// of dst, clipped against both bitmaps. Draws nothing for unprepared or mismatched
// depths; areas under 4 pixels either way are doubled with stretch_blit.
void super2xsai_blit(BITMAP *src, BITMAP *dst, int s_x, int s_y, int d_x, int d_y, int w, int h);

// The core pass over an already clipped area (w, h at least 4).
void super2xsai_rows(const uint8_t *src, int pitch, BITMAP *target, unsigned w, unsigned h);

// The ways the core pass can go over 32-bit pictures: one pixel at a time (any
// processor; the reference the others are held to), four pixels at a time with SSE2,
// eight with AVX2. Other depths always go one pixel at a time.
enum Super2xsaiPath { SUPER2XSAI_PIXELS = 1, SUPER2XSAI_SSE2 = 4, SUPER2XSAI_AVX2 = 8 };

// Chooses the pass for later enlargements: the widest one the processor has that is no
// wider than `most`, which it returns. Until the first choice the pass is the widest the
// processor has. The picture is the same on every pass; tests and benchmarks compare them.
int super2xsai_choose_path(int most);
// The pass in use.
int super2xsai_path();

// The two mixes with the prepared masks: (a + b) / 2 and (3a + b) / 4 per channel.
uint32_t super2xsai_blend(uint32_t a, uint32_t b);
uint32_t super2xsai_blend31(uint32_t a, uint32_t b);

// The prepared blending masks and depth (0 before the first preparation).
struct Super2xsaiMasks {
    uint32_t half, low, quarter, quarter_low;
};
Super2xsaiMasks super2xsai_masks();
int super2xsai_depth();
