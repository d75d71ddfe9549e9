// globals.cpp -- storage for the game's single instances
#include "shell/globals.h"

// Defines the shared sprite, font and sample pointers, all null until other code assigns them;
// nothing here loads or frees anything.
Sprite *hurry_up_sprite = nullptr;
Sprite *banana_sprite = nullptr;
Sprite *bubble_look = nullptr;

FONT *game_font = nullptr;

SAMPLE *start_sample = nullptr;
SAMPLE *theme_sample = nullptr;
SAMPLE *theme_fast_sample = nullptr;
SAMPLE *hurry_up_sample = nullptr;
SAMPLE *too_late_sample = nullptr;
SAMPLE *laugh_samples[2] = {nullptr, nullptr};
SAMPLE *intro_sample = nullptr;
