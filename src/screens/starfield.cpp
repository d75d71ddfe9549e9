// starfield.cpp -- the starry sky behind the credits screen and the story
#include "screens/starfield.h"

#include <cstdlib>

#include "display/palette.h"

enum {
    STAR_COLUMNS = 40,
    STAR_ROWS = 25,
    STAR_CELL = 8,
    STAR_INSET = 2, // marks keep off the two outer pixels of a cell's left and top
    STAR_MARKS = 50,
};

// The column is drawn from the generator before the row.
static void star_cell(int *x, int *y) {
    *x = rand() % STAR_COLUMNS * STAR_CELL + STAR_INSET;
    *y = rand() % STAR_ROWS * STAR_CELL + STAR_INSET;
}

void draw_starfield(BITMAP *bitmap) {
    int dot = palette_colour(PALETTE_PLAYER_TWO_CYAN), dash = palette_colour(PALETTE_DARK_BLUE);
    int x, y;
    for (int i = 0; i < STAR_MARKS; i++) {
        star_cell(&x, &y);
        rect(bitmap, x, y, x + 1, y + 1, dot);
    }
    // Later marks overdraw earlier ones, so the dashes lie above the dots.
    for (int i = 0; i < STAR_MARKS; i++) {
        star_cell(&x, &y);
        hline(bitmap, x, y, x + 1, dash);
    }
}
