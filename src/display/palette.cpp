// palette.cpp -- the game's recurring colours, by name
#include "display/palette.h"

#include <allegro.h>

// The two players' colours are also what tells their characters apart: player two's
// sheets are player one's with this green turned into this cyan.
const Rgb palette[] = {
    // clang-format off
    {68, 204, 68}, // PALETTE_PLAYER_ONE_GREEN
    {0, 255, 204}, // PALETTE_PLAYER_TWO_CYAN
    {255, 255, 0}, // PALETTE_YELLOW
    {204, 0, 204}, // PALETTE_MAGENTA
    {153, 0, 0}, // PALETTE_DARK_RED
    {17, 0, 153}, // PALETTE_DARK_BLUE
    {255, 255, 255}, // PALETTE_WHITE
    {0, 0, 0}, // PALETTE_BLACK
    // clang-format on
};
static_assert(sizeof palette / sizeof palette[0] == PALETTE_COUNT, "a colour for every name");

int palette_colour(PaletteColour colour) {
    const Rgb &c = palette[colour];
    return makecol(c.r, c.g, c.b);
}
