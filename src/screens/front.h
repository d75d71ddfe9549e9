// front.h -- splash images, the title screen and the credits screen
#pragma once

#include <allegro.h>

#include "game/commands.h"
#include "sprite/sprite.h"

// Both splash pictures, each until a key or a pad's button comes; a picture that does
// not load is skipped with its wait. Keys pressed during start-up count. Every screen
// here also returns as soon as the game is asked to end (ending_requested).
void show_splash_screens();

enum { CREDITS_BACK = -1 }; // no game: Esc goes back to the title

bool title_screen();  // false after Esc or a close request
int credits_screen(); // 1 or 2; CREDITS_BACK after Esc; 0 after a close request

// The pictures and key rules of the screens, so tests can check them without waiting
// on keys.
void title_compose(BITMAP *buffer, BITMAP *picture); // picture may be null
bool title_key_continues(int readkey_result);        // false for Esc
// Where the credits screen shows each player's character.
extern Pose credits_poses[2];
void credits_place_characters();              // both walking, facing right, shown
void credits_compose(BITMAP *buffer);         // starfield, texts, rules, characters
int credits_key_players(int readkey_result);  // 1, 2, CREDITS_BACK for Esc, else 0
int credits_press_players(ScreenPress press); // a key as above, or a pad's number
