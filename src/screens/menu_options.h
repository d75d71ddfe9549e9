// menu_options.h -- the menu's OPTIONS page: keys, display, sound and network, each
// carried out at once where it can be, and written to settings.ini on leaving
#pragma once

#include <allegro.h>

#include "game/commands.h"

// Settles the page's rows as the settings are now.
void options_page_enter();

// One tick; true when the picture changed. *left is set once the player leaves the
// page: what changed is then written to settings.ini and the window takes its new size.
bool options_page_tick(const TickCommands &commands, bool *left);

void options_page_draw(BITMAP *frame);

// Whether the page waits for a key or takes a typed number: the keys are its own then.
bool options_page_typing();

// After leaving: the line that says settings.ini could not be written, or null.
const char *options_page_note();

// The page's rows, for tests: how many there are, and the name of the command a
// setting is (PLAYER TWO'S BLOW, say); null for a setting with no row.
int options_page_rows();
const char *options_page_command_name(int setting_id);
