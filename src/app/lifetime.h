// lifetime.h -- start-up and shutdown of the game: the display, the clock, the media
#pragma once

#include <allegro.h>

// Start-up from the seeding of rand to the display and the clock, ready for the download
// of missing media (the loop's first screen) and the loading of the media after it. The library
// must be initialised and settings.ini made its configuration file and read first (see main).
void lifetime_startup();

// Releases the font, the character sheets, the samples and the display buffer.
void lifetime_shutdown();

// The media part of start-up: character sheets, banner and item, font, samples, the
// player characters with their keys, and the bubble template.
void lifetime_load_media();

// The media part of shutdown: font, character sheets and samples. The Sprites made
// at start-up live on for the whole run; the characters' slots borrow the sheets
// freed here, so nothing may draw them afterwards.
void lifetime_release_media();

// Writes each player's keys and pad buttons into both Player records: the defaults,
// or what the [keys] section of settings.ini names (settings_read).
void lifetime_set_player_keys();
