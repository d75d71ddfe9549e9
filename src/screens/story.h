// story.h -- the intro story before each game
#pragma once

#include <allegro.h>

#include "game/commands.h"
#include "shell/ticks.h"
#include "sprite/sprite.h"

enum { STORY_STEPS = 11 * TICKS_PER_SECOND / 2 }; // five and a half seconds of story

// Where the story shows each player's character, and how far its bubble has got.
extern Pose story_poses[2];

// Both characters floating in their bubbles, out of step, over the starfield and the
// four story lines drawn on `backdrop`.
void story_setup(BITMAP *backdrop);

// One logic step for every pending tick, taken off the tick counter; returns the
// step count after them.
int story_take_ticks(int steps);

// The backdrop with the characters over it, player one above player two.
void story_compose(BITMAP *frame, BITMAP *backdrop);

// Whether a key asks to skip the rest of the story: Esc, Enter or Space from the key
// buffer (`readkey_value` as readkey gives it).
bool story_key_skips(int readkey_value);

// Reads what the players pressed since the last look: true for a skipping key in the
// buffer or a press of a watched blow key. Every other key in the buffer is let go.
bool story_skip_asked(WatchedKeys *blow_keys);

// The story's 330 steps, then a second of black; a close request ends either at once,
// and a skipping key (see story_skip_asked) ends the steps.
void story_screen();
