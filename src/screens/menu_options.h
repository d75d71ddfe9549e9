// menu_options.h -- the menu's OPTIONS page: keys, display, sound and network, each
// carried out at once where it can be, and written to settings.ini on leaving
#pragma once

#include <allegro.h>

#include "game/commands.h"

// Settles the page's rows as the settings are now.
void menu_options_enter();

// One tick; true when the picture changed. *left is set once the player leaves the
// page: what changed is then written to settings.ini and the window takes its new size.
bool menu_options_tick(const TickCommands &commands, bool *left);

void menu_options_draw(BITMAP *frame);

// Whether the page waits for a key or takes a typed number: the keys are its own then.
bool menu_options_typing();

// After leaving: the line that says settings.ini could not be written, or null.
const char *menu_options_note();

// The page's rows, for tests: how many there are, and the name of the command a
// setting is (PLAYER TWO'S BLOW, say); null for a setting with no row.
int menu_options_rows();
const char *menu_options_command_name(int setting_id);
