// glyphs.cpp -- the two-digit counter in the game font's own digits
#include "game/glyphs.h"

#include "shell/globals.h"

enum { OVER_THE_PICTURE = -1 };

void glyphs_draw_counter(BITMAP *bitmap, int digit_0, int x, int y, int value, int colour) {
    // A single digit stands in the units place; the tens place stays as it was.
    if (value > 9)
        textprintf_ex(bitmap, game_font, x, y, colour, OVER_THE_PICTURE, "%c",
                      value / 10 + digit_0);
    textprintf_ex(bitmap, game_font, x + GLYPH_WIDTH, y, colour, OVER_THE_PICTURE, "%c",
                  value % 10 + digit_0);
}
