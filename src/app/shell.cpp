// shell.cpp -- start-up, the menu loop and shutdown of the game
#include "app/shell.h"

#include <cstdlib>
#include <ctime>

#include "display/desktop.h"
#include "display/display.h"
#include "display/picture.h"
#include "game/bubbles.h"
#include "game/commands.h"
#include "game/glyphs.h"
#include "game/player.h"
#include "game/round.h"
#include "game/session.h"
#include "media/download.h"
#include "media/sound.h"
#include "screens/front.h"
#include "screens/story.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "shell/pace.h"
#include "shell/settings.h"
#include "shell/ticks.h"
#include "sprite/sheets.h"

void shell_set_player_keys() {
    for (int i = 0; i < 2; i++) {
        PlayerControls controls = settings_controls(i);
        players[i].key_left = controls.left;
        players[i].key_right = controls.right;
        players[i].key_up = controls.jump;
        players[i].key_down = controls.laugh;
        players[i].key_fire = controls.blow;
        players[i].pad_blow = controls.pad_blow;
        players[i].pad_jump = controls.pad_jump;
    }
}

// The download's screen, a tick at a time, until it is over or the game is asked to end.
static void shell_download_missing_media() {
    download_enter();
    download_draw(screen);
    tick_restart();
    while (!download_done() && pace_wait_tick() && tick_take()) {
        TickCommands commands = commands_read();
        commands_apply(commands); // mute and full screen
        desktop_check_window();
        // Any key left in the buffer (the filter keeps mute and full screen out) goes on.
        if (keypressed()) {
            readkey();
            commands.menu |= MENU_GO_ON;
        }
        if (download_tick(commands)) download_draw(screen);
    }
    download_leave();
}

void shell_startup() {
    srand(time(nullptr)); // only the starfield draws random numbers

    GfxSettings gfx = settings_gfx();
    display_setup(gfx.width, gfx.height, gfx.flags);
    // From here on the close button, the signals and a lost display end the game.
    ending_install();

    LOCK_VARIABLE(tick_counter);
    LOCK_FUNCTION(tick_handler);
    install_int_ex(tick_handler, BPS_TO_TIMER(TICKS_PER_SECOND));

    // Before anything is loaded, so whatever it fetches is used by this run.
    shell_download_missing_media();
    shell_load_media();
    show_splash_screens();
}

void shell_load_media() {
    sheets_load_characters();
    hurry_up_sprite = sheets_build_banner();
    banana_sprite = sheets_build_item();

    // Every glyph from the space to the round banner's ready mark.
    game_font = picture_load_font("media/pffont.pcx", GLYPH_READY_MARK - ' ' + 1);
    if (!game_font) shell_fatal("Unable to load %s\n", "media/pffont.pcx");

    // A sound that does not load stays null and is never played.
    sound_load_kept();

    // Player one first: registered earlier, drawn above player two.
    for (int i = 0; i < 2; i++) players[i].sprite = sheets_build_character(i);
    shell_set_player_keys();
    bubbles_init();
}

bool shell_play_game() {
    // Each screen returns at once when the game is asked to end; the menu stops there.
    if (!title_screen()) return false;
    int count = credits_screen();
    if (ending_requested()) return false;
    if (count == CREDITS_BACK) return true; // to the title again
    session_new_game(count);
    story_screen();
    if (ending_requested()) return false;
    // The round places the characters where it starts them.
    play_round(SESSION_FIRST_ROUND);
    return !ending_requested();
}

void shell_shutdown() {
    shell_release_media();
    display_release();
}

void shell_release_media() {
    destroy_font(game_font);
    game_font = nullptr;
    sheets_release_characters();
    sound_release_kept();
}
