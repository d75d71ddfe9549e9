// palette.h -- the game's recurring colours, by name
#pragma once

enum PaletteColour {
    PALETTE_PLAYER_ONE_GREEN,
    PALETTE_PLAYER_TWO_CYAN,
    PALETTE_YELLOW,
    PALETTE_MAGENTA,
    PALETTE_DARK_RED,
    PALETTE_DARK_BLUE,
    PALETTE_WHITE,
    PALETTE_BLACK,
    PALETTE_COUNT // the number of colours: a new one goes above
};

struct Rgb {
    int r, g, b;
};

// Indexed by PaletteColour.
extern const Rgb palette[];

// The colour as makecol builds it for the current colour depth.
int palette_colour(PaletteColour colour);
