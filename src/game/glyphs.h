// glyphs.h -- the game font's own glyphs past ASCII, and the two-digit counter drawn with them
#pragma once

#include <allegro.h>

// Codes of the game font (media/pffont.pcx); each set of digits runs 0 to 9 upwards.
enum {
    GLYPH_COUNTER_DIGIT_0 = 128, // the level number in the play-field's corner
    GLYPH_BANNER_DIGIT_0 = 144,  // the round number on the round banner
    GLYPH_READY_MARK = 154,      // after "ready" on the round banner
    GLYPH_WIDTH = 8,
};

// A number below 100 in the digits that start at glyph `digit_0`, over the picture:
// the units at x + GLYPH_WIDTH and, only from 10 on, the tens at x.
void glyphs_draw_counter(BITMAP *bitmap, int digit_0, int x, int y, int value, int colour);
