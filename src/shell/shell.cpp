// shell.cpp -- start-up, the menu loop and shutdown of the game
#include "shell/shell.h"

#include <cstdlib>
#include <ctime>

#include "display/display.h"
#include "display/picture.h"
#include "game/bubbles.h"
#include "game/glyphs.h"
#include "game/player.h"
#include "game/round.h"
#include "media/download.h"
#include "media/media_file.h"
#include "media/ogg.h"
#include "screens/front.h"
#include "screens/story.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "shell/pace.h"
#include "shell/settings.h"
#include "shell/ticks.h"
#include "sprite/sheets.h"

enum { FIRST_ROUND = 1 };

// A new game's starting values. The first action of a game waits NEW_GAME_DELAY ticks:
// its key is kept as pending and acts on the eleventh tick. The delay changes nowhere
// else, so it runs out once per game and every later press acts at once.
enum { NEW_GAME_LIVES = 4, NEW_GAME_SCORE = 0, NEW_GAME_STATUS = 1, NEW_GAME_DELAY = 10 };

struct SampleFile {
    SAMPLE **sample;
    const char *name;
};
static const SampleFile ogg_files[] = {
    {&start_sample, "media/start.ogg"},           {&theme_sample, "media/theme.ogg"},
    {&theme_fast_sample, "media/theme-fast.ogg"}, {&hurry_up_sample, "media/hurry-up.ogg"},
    {&too_late_sample, "media/too-late.ogg"},
};
static const SampleFile wav_files[] = {
    {&laugh_samples[0], "media/laugh.wav"},
    {&laugh_samples[1], "media/laugh2.wav"},
};

// A pipe or a directory at a sound's name is no sound: the library's reader would wait
// on a pipe for ever.
static SAMPLE *shell_load_wav(const char *name) {
    return media_file_kind(name) == MEDIA_FILE_REGULAR ? load_wav(name) : nullptr;
}

void shell_set_player_keys() {
    PlayerControls controls[2];
    settings_read_controls(controls);
    for (int i = 0; i < 2; i++) {
        players[i].key_left = controls[i].left;
        players[i].key_right = controls[i].right;
        players[i].key_up = controls[i].up;
        players[i].key_down = controls[i].down;
        players[i].key_fire = controls[i].fire;
        players[i].pad_blow = controls[i].pad_blow;
        players[i].pad_jump = controls[i].pad_jump;
    }
}

void shell_reset_players() {
    for (int i = 0; i < 2; i++) {
        Player &p = players[i];
        p.number = i;
        p.lives = NEW_GAME_LIVES;
        p.score = NEW_GAME_SCORE;
        p.status = NEW_GAME_STATUS;
        p.delay = NEW_GAME_DELAY;
        p.pending = ACTION_NONE;
        p.facing = i == 0 ? DIR_RIGHT : DIR_LEFT;
        p.jump = 0;
        p.falling = 0;
    }
}

void shell_startup() {
    srand(time(nullptr)); // only the starfield draws random numbers

    GfxSettings gfx = settings_read_gfx();
    display_setup(gfx.width, gfx.height, gfx.flags);
    pace_frame_cap = gfx.frame_cap;
    // From here on the close button, the signals and a lost display end the game.
    ending_install();

    LOCK_VARIABLE(tick_counter);
    LOCK_FUNCTION(tick_handler);
    install_int_ex(tick_handler, BPS_TO_TIMER(TICKS_PER_SECOND));

    // Before anything is loaded, so whatever it fetches is used by this run.
    download_missing_media();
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
    for (const SampleFile &f : ogg_files) *f.sample = load_ogg_sample(f.name);
    for (const SampleFile &f : wav_files) *f.sample = shell_load_wav(f.name);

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
    player_count = count;
    shell_reset_players();
    story_screen();
    if (ending_requested()) return false;
    round_place_characters();
    play_round(FIRST_ROUND);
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
    for (const SampleFile &f : ogg_files) {
        destroy_sample(*f.sample);
        *f.sample = nullptr;
    }
    for (const SampleFile &f : wav_files) {
        destroy_sample(*f.sample);
        *f.sample = nullptr;
    }
}
