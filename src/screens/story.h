// story.h -- the intro story before each game
#pragma once

#include <allegro.h>

#include "shell/ticks.h"

enum { STORY_STEPS = 11 * TICKS_PER_SECOND / 2 }; // five and a half seconds of story

// Both characters floating in their bubbles, out of step, over the starfield and the
// four story lines drawn on `backdrop`.
void story_setup(BITMAP *backdrop);

// One logic step for every pending tick, taken off the tick counter; returns the
// step count after them.
int story_take_ticks(int steps);

// The backdrop with the sprite list over it.
void story_compose(BITMAP *frame, BITMAP *backdrop);

// The story's 330 steps, then a second of black; a close request ends either at once.
void story_screen();
