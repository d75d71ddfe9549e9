// lifetime.cpp -- start-up and shutdown of the game: the display, the clock, the media
#include "app/lifetime.h"

#include <cstdlib>
#include <ctime>

#include "display/display.h"
#include "media/picture.h"
#include "game/glyphs.h"
#include "game/controls.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "shell/settings.h"
#include "shell/ticks.h"
#include "sprite/sheets.h"

void lifetime_set_player_keys() {
    controls_take_settings();
}

void lifetime_startup() {
    srand(time(nullptr)); // only the starfield draws random numbers

    GfxSettings gfx = settings_gfx();
    display_setup(gfx.width, gfx.height, gfx.flags, settings_path().c_str());
    // From here on the close button, the signals and a lost display end the game.
    ending_install();

    LOCK_VARIABLE(tick_counter);
    LOCK_FUNCTION(tick_handler);
    if (install_int_ex(tick_handler, BPS_TO_TIMER(TICKS_PER_SECOND)) == 0) tick_signal_start();
}

void lifetime_load_media() {
    sheets_load_characters();
    hurry_up_sprite = sheets_build_banner();
    banana_sprite = sheets_build_item();

    // Every glyph from the space to the round banner's ready mark.
    game_font = picture_load_font("media/pffont.pcx", GLYPH_READY_MARK - ' ' + 1);
    if (!game_font) shell_fatal("Unable to load %s\n", "media/pffont.pcx");

    // A sound that does not load stays null and is never played.
    sound_load_kept();

    for (int i = 0; i < 2; i++) players[i].sprite = sheets_build_character(i);
    lifetime_set_player_keys();
    bubble_look = sheets_build_bubble();
}

void lifetime_shutdown() {
    lifetime_release_media();
    sound_finish(); // the last sounds' fades are heard before the library stops the card
    display_release();
}

void lifetime_release_media() {
    // A game closed during the download never loaded any of it.
    if (game_font) destroy_font(game_font);
    game_font = nullptr;
    sheets_release_characters();
    sound_release_kept();
}
