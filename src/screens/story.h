// story.h -- the intro story before each game, and the starfield
#pragma once

#include <allegro.h>

enum { STORY_STEPS = 330 };

// Fifty cyan dots and fifty blue dashes at random cells; clears nothing.
void draw_starfield(BITMAP *bitmap);

void story_screen();
