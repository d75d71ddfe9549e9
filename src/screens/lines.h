// lines.h -- the placed texts and rules the front screens and the story are made of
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

// Draws the lines in table order with game_font; background is the text background
// (-1 keeps the picture behind the glyphs, 0 fills each character cell black).
void lines_draw(BITMAP *buffer, const ScreenLine *lines, int count, int background);
