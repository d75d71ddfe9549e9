// menu_rounds.h -- the menu's RECORDED ROUNDS page: the kept rounds, newest first, one
// a line; Enter watches one with the viewer's controls, Delete twice removes one
#pragma once

#include <allegro.h>

#include "game/commands.h"
#include "game/record.h"

// Reads the folder of kept rounds anew.
void rounds_page_enter();

// One tick; true when the picture changed. *left is set when the player goes back;
// *watch when the round chosen is to be played (rounds_page_chosen).
bool rounds_page_tick(const TickCommands &commands, bool *left, bool *watch);

void rounds_page_draw(BITMAP *frame);

// The recording to watch, read and checked whole; it lives until the next choice.
const Recording *rounds_page_chosen();

// Back from watching it: the page says how the playback ended (to its end as recorded,
// or gone apart at a tick).
void rounds_page_watched();

// The page's rows, for tests: how many, and the text of one.
int rounds_page_count();
const char *rounds_page_row(int i);
