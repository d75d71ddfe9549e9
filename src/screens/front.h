// front.h -- splash images, the title screen and the credits screen
#pragma once

#include <allegro.h>

#include "game/commands.h"
#include "screens/screen.h"
#include "sprite/sprite.h"

// Both splash pictures, each until a key or a pad's button comes; a picture that does
// not load is skipped with its wait. Keys pressed during start-up count.
enum { SPLASH_OVER = 1 };
extern const ScreenRow splash_screen;

// The title: a game goes on to the credits, Esc ends the game.
// F1 or a pad's Back button opens the menu.
enum { TITLE_GO_ON = 1, TITLE_LEAVE = 2, TITLE_MENU = 3 };
extern const ScreenRow title_screen;

// The credits: 1 or 2 players, or back to the title with Esc.
enum { CREDITS_BACK = -1 };
extern const ScreenRow credits_screen;

// The pictures and key rules of the screens, so tests can check them without waiting
// on keys.
void title_compose(BITMAP *buffer, BITMAP *picture); // picture may be null
int title_choice(const TickCommands &commands);      // 0, TITLE_GO_ON, _LEAVE or _MENU
// Where the credits screen shows each player's character.
extern Pose credits_poses[2];
void credits_place_characters();                  // both walking, facing right, shown
void credits_compose(BITMAP *buffer);             // starfield, texts, rules, characters
int credits_choice(const TickCommands &commands); // 0, 1, 2 or CREDITS_BACK
