// story.cpp -- the intro story before each game
#include "screens/story.h"

#include "display/display.h"
#include "display/lines.h"
#include "display/palette.h"
#include "display/picture.h"
#include "game/commands.h"
#include "game/player.h"
#include "media/sound.h"
#include "screens/starfield.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "shell/pace.h"
#include "shell/ticks.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"

enum { BLACK_PAUSE_MS = 1000 };

static const ScreenLine story_lines[] = {
    {LINE_LEFT, 40, 0, "NOW, IT IS THE BEGINNING OF A", PALETTE_YELLOW},
    {LINE_LEFT, 40, 16, "FANTASTIC STORY!! LET'S MAKE A", PALETTE_YELLOW},
    {LINE_LEFT, 32, 32, "JOURNEY TO THE CAVE OF MONSTERS!", PALETTE_YELLOW},
    {LINE_LEFT, 104, 48, "! GOOD  LUCK !", PALETTE_YELLOW},
};

static const int story_character_x[2] = {104, 216};
static const int story_character_y = 100;

Pose story_poses[2];

void story_setup(BITMAP *backdrop) {
    for (int i = 0; i < 2; i++) {
        story_poses[i] = Pose{};
        story_poses[i].visible = -1;
        pose_set_slot(&story_poses[i], SLOT_IN_BUBBLE);
        story_poses[i].x = story_character_x[i];
        story_poses[i].y = story_character_y;
    }
    // The two bubbles show opposite frames all the way through.
    story_poses[1].frame = 1;

    clear_bitmap(backdrop);
    draw_starfield(backdrop);
    lines_draw(backdrop, game_font, story_lines, sizeof story_lines / sizeof story_lines[0], 0);
}

int story_take_ticks(int steps) {
    // Every pending tick is taken, even past the last step, each one before its step.
    while (tick_take()) {
        steps++;
        commands_apply(commands_read()); // mute and full screen; the story takes no other
        for (Pose &pose : story_poses) pose_step(&pose, SHEET_PLAYER);
    }
    return steps;
}

bool story_key_skips(int readkey_value) {
    int scancode = readkey_value >> 8;
    return scancode == KEY_ESC || scancode == KEY_ENTER || scancode == KEY_SPACE;
}

// More keys than a player can press in one pass; readkey without a keyboard driver
// returns at once and takes nothing, so the reading stops there too.
enum { STORY_KEYS_READ_MAX = 64 };

bool story_skip_asked(WatchedKeys *blow_keys) {
    bool skip = false;
    for (int n = 0; n < STORY_KEYS_READ_MAX && keyboard_driver && keypressed(); n++)
        if (story_key_skips(readkey())) skip = true;
    // Looked at every time, so a blow key held through a skip is no press later.
    if (commands_watched_press(blow_keys)) skip = true;
    return skip;
}

void story_compose(BITMAP *frame, BITMAP *backdrop) {
    blit(backdrop, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
    // Player two first, so player one lies above.
    for (int i = 1; i >= 0; i--) sprite_draw(players[i].sprite, &story_poses[i], frame);
}

void story_screen() {
    BITMAP *frame = picture_create(LOGICAL_W, LOGICAL_H);
    BITMAP *backdrop = picture_create(LOGICAL_W, LOGICAL_H);
    story_setup(backdrop);
    sound_play(SOUND_START, SOUND_PAN_CENTRE);

    // Start on a tick boundary.
    tick_restart();
    pace_wait_tick();
    tick_restart();

    // A frame on every pass, whether or not a tick was pending, unless frames are capped.
    // The blow keys are watched from here: one held since the credits is no press.
    WatchedKeys blow_keys = commands_watch_players(false);
    int steps = 0;
    while (steps < STORY_STEPS && !ending_requested()) {
        if (story_skip_asked(&blow_keys)) break; // on to the black second and the round
        steps = story_take_ticks(steps);
        story_compose(frame, backdrop);
        present(frame);
        pace_cap_frame();
    }

    clear_bitmap(screen);
    destroy_bitmap(frame);
    destroy_bitmap(backdrop);
    pace_pause(BLACK_PAUSE_MS); // a second of black before the round
}
