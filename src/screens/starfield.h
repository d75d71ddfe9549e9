// starfield.h -- the starry sky behind the credits screen and the story
#pragma once

#include <allegro.h>

// Fifty cyan dots, then fifty blue dashes, at random cells of the 40x25 grid of 8x8
// cells, each two pixels in from its cell's top-left corner; clears nothing. The C
// library's generator, seeded once at start-up, gives a new sky on every call.
void draw_starfield(BITMAP *bitmap);
