// shell.h -- start-up, the menu loop and shutdown of the game
#pragma once

#include <allegro.h>

// Start-up from the seeding of rand to the splash images. The library must be
// initialised and settings.ini made its configuration file first (see main).
void shell_startup();

// One pass of the menu loop: title, credits, reset, story, placing, round.
// Returns false when Esc was pressed on the title screen.
bool shell_play_game();

// Releases the font, the character sheets, the samples and the display buffer.
void shell_shutdown();

// The media part of start-up: character sheets, banner and item, font, samples, the
// player characters with their keys, and the bubble template.
void shell_load_media();

// The media part of shutdown: font, character sheets and samples. The Sprites made
// at start-up live on, as in the game.
void shell_release_media();

// Writes the fixed key scancodes into both Player records.
void shell_set_player_keys();

// Writes the starting values of a new game into both Player records.
void shell_reset_players();

// Shows `fmt` with allegro_message and ends the program with exit code 1.
[[noreturn]] void shell_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// load_bitmap for an image the game cannot do without: a file that does not load
// ends the program with a message naming it, so no null bitmap reaches drawing code.
BITMAP *shell_load_required_bitmap(const char *name);
