// menu.h -- the game's own menu, opened from the title with F1 or a pad's Back button:
// PLAY, CONTROLS, OPTIONS, TWO MACHINES, RECORDED ROUNDS and QUIT, with the keyboard
// alone or a pad alone
#pragma once

#include <allegro.h>

#include "game/commands.h"
#include "game/record.h"
#include "screens/screen.h"

// Where the menu leads: on to the credits, back to the title, out of the game, or to
// a game on two machines, hosted, joined or watched from a third (menu_join_target),
// or a kept round to watch (menu_watching).
enum {
    MENU_TO_CREDITS = 1,
    MENU_TO_TITLE,
    MENU_TO_QUIT,
    MENU_TO_HOST,
    MENU_TO_JOIN,
    MENU_TO_WATCH,
    MENU_TO_WATCH_GAME
};
extern const ScreenRow menu_screen;

// The address the player typed to join or watch, as ADDRESS[:PORT]; its ADDRESS alone, and its
// PORT (0: none given, the settings' port then holds).
const char *menu_join_target();
const char *menu_join_host();
int menu_join_port();

// Where the menu comes back to after the lobby was given up: the page it left.
void menu_come_back();

// The kept round chosen to watch, and the way back to its list after it, which then
// says how the playback went.
const Recording *menu_watching();
void menu_watched();

// The last joined addresses are kept in this file of the working directory.
#define MENU_JOINS_FILE "recent-joins.txt"
