// globals.h -- the game's single instances: made once by main, shared by every module
#pragma once

#include <allegro.h>

struct Sprite;

// The looks the round draws its poses with; the players' are in their records.
extern Sprite *hurry_up_sprite; // the hurry-up banner
extern Sprite *banana_sprite;   // the item; the side panel blits its sheet
extern Sprite *bubble_look;     // a blown bubble: slot 0 grow, slot 1 pop

extern FONT *game_font;

extern SAMPLE *start_sample;
extern SAMPLE *theme_sample;
extern SAMPLE *theme_fast_sample;
extern SAMPLE *hurry_up_sample;
extern SAMPLE *too_late_sample;
extern SAMPLE *laugh_samples[2]; // indexed by player number
extern SAMPLE *intro_sample;     // the title music, only while a title screen is shown
