// lines.h -- placed texts and rules in the palette's colours: what the front screens, the
// story and the download's screen are made of
#pragma once

#include <allegro.h>

#include "display/palette.h"

// How a line is placed: a text by its centre, left or right edge at x, or a rule
// across the screen at y (x and text unused).
enum { LINE_CENTRE, LINE_LEFT, LINE_RIGHT, LINE_RULE };

struct ScreenLine {
    int kind;
    int x, y;
    const char *text;
    PaletteColour colour;
};

// Draws the lines in table order with the font (game_font, or the library's own before
// game_font is loaded); background is the text background (-1 keeps the picture behind
// the glyphs, 0 fills each character cell black).
void lines_draw(BITMAP *buffer, FONT *font, const ScreenLine *lines, int count, int background);
