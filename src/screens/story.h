// story.h -- the intro story before each game
#pragma once

#include <allegro.h>

#include "game/commands.h"
#include "screens/screen.h"
#include "shell/ticks.h"
#include "sprite/sprite.h"

enum {
    STORY_STEPS = 11 * TICKS_PER_SECOND / 2, // five and a half seconds of story
    STORY_BLACK_TICKS = TICKS_PER_SECOND,    // then a second of black before the round
    STORY_SKIP_FADE_MS = 500,                // a skipped story's jingle fades out over this
    // The whole screen, unskipped and without a slow frame: the steps, the tick that
    // takes the last step's frame away, the black second.
    STORY_TICKS = STORY_STEPS + 1 + STORY_BLACK_TICKS,
    STORY_OVER = 1,
};

// The story's 330 steps, then a second of black. Esc, Enter, Space or a player's blow
// key skips the rest of the steps.
extern const ScreenRow story_screen;

// Where the story shows each player's character, and how far its bubble has got.
extern Pose story_poses[2];

// Both characters floating in their bubbles, out of step, over the starfield and the
// four story lines drawn on `backdrop`.
void story_setup(BITMAP *backdrop);

// The backdrop with the characters over it, player one above player two.
void story_compose(BITMAP *frame, BITMAP *backdrop);

// Whether the tick's commands ask to skip the rest of the story.
bool story_skips(const TickCommands &commands);
