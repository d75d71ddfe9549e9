// menu_page.h -- what the menu's pages share: a list's cursor, the page's name at the
// top and its note at the bottom, and the keys by name
#pragma once

#include <allegro.h>

#include "display/palette.h"
#include "game/commands.h"

// A list's cursor moved by a tick's commands: Up and Down (or the stick) step through
// `count` entries, wrapping round. What the tick chose: MENU_LIST_CHOSEN (Enter, Space
// or button 0), MENU_LIST_BACK (Esc, Backspace or button 1), or 0.
enum { MENU_LIST_CHOSEN = 1, MENU_LIST_BACK = 2 };
int menu_list_step(int *cursor, int count, const TickCommands &commands);

// The drawing every page shares: the page's name at the top between two rules, and
// a note of one or two lines at the bottom (null: none): how to use the page in
// magenta, what the page waits for in white, a refusal or a fault in yellow.
enum MenuNote { MENU_NOTE_HINT, MENU_NOTE_WAIT, MENU_NOTE_REFUSAL };
void menu_draw_heading(BITMAP *frame, const char *name);
// A line of the game's font centred on the picture, on black cells.
void menu_text_centre(BITMAP *frame, const char *text, int y, PaletteColour colour);
void menu_draw_note(BITMAP *frame, const char *note, MenuNote kind);

// A key's name as the pages show it: the settings' name, "NONE" for no key.
const char *menu_key_name(int scancode);
