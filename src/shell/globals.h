// globals.h -- the game's single instances: made once by main, shared by every module
#pragma once

#include <allegro.h>

struct Sprite;
struct Player;

extern Sprite *hurry_up_sprite; // registered, hidden until the round shows it
extern Sprite *banana_sprite;   // the item; never registered, the side panel blits its sheet

extern FONT *game_font;

extern SAMPLE *start_sample;
extern SAMPLE *theme_sample;
extern SAMPLE *theme_fast_sample;
extern SAMPLE *hurry_up_sample;
extern SAMPLE *too_late_sample;
extern SAMPLE *laugh_samples[2]; // indexed by player number
extern SAMPLE *intro_sample;     // the title music, only while a title screen is shown

extern Player players[2]; // entry 0 is player one
extern int player_count;  // 1 or 2, chosen on the credits screen
