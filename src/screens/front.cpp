// front.cpp -- the splash pictures, the title screen and the credits screen
//
// Each screen is composed once, presented once and left standing while it waits on
// the library's key buffer or a pad's button; no ticks run here. A close request
// ends every wait.
#include "screens/front.h"

#include "display/display.h"
#include "display/lines.h"
#include "display/palette.h"
#include "display/picture.h"
#include "game/commands.h"
#include "game/panel.h"
#include "game/player.h"
#include "media/sound.h"
#include "screens/starfield.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"

// Short names for the table's colours.
static const PaletteColour GREEN = PALETTE_PLAYER_ONE_GREEN, CYAN = PALETTE_PLAYER_TWO_CYAN,
                           YELLOW = PALETTE_YELLOW, MAGENTA = PALETTE_MAGENTA,
                           DARK_RED = PALETTE_DARK_RED, DARK_BLUE = PALETTE_DARK_BLUE,
                           WHITE = PALETTE_WHITE;

enum { SCREEN_CENTRE = 160 };

// clang-format off
static const ScreenLine title_lines[] = {
    {LINE_CENTRE, SCREEN_CENTRE,  56, "WRITTEN BY  DUNSTAN MERRICK.",  GREEN},
    {LINE_CENTRE, SCREEN_CENTRE,  76, "GRAPHICS BY  CORBIN HAZELDINE.", YELLOW},
    {LINE_CENTRE, SCREEN_CENTRE,  96, "PC CONVERSION BY",              MAGENTA},
    {LINE_CENTRE, SCREEN_CENTRE, 104, "ORWIN FALSTEAD",                MAGENTA},
    {LINE_CENTRE, SCREEN_CENTRE, 120, "PRODUCED FOR HASTEMOOT 2006.",  DARK_RED},
    {LINE_CENTRE, SCREEN_CENTRE, 184, "! PRESS FIRE FOR PLUFFET !",    WHITE},
};

// In drawing order. The score rows are in the characters' colours, green then cyan.
static const ScreenLine credits_lines[] = {
    {LINE_CENTRE, SCREEN_CENTRE,   0, "! PLUFFET  PLUFFET !",          YELLOW},
    {LINE_RULE,   0,              19, nullptr,                         DARK_BLUE},
    {LINE_RULE,   0,              22, nullptr,                         DARK_BLUE},
    {LINE_LEFT,   128,            40, "SCORE    ROUND",                MAGENTA},
    {LINE_LEFT,   160,            56, "00",                            GREEN},
    {LINE_LEFT,   216,            56, "01",                            GREEN},
    {LINE_LEFT,   160,            80, "00",                            CYAN},
    {LINE_LEFT,   216,            80, "01",                            CYAN},
    {LINE_LEFT,   80,            104, "TOP",                           DARK_RED},
    {LINE_RIGHT,  176,           104, PANEL_NUMBER_TEXT(PANEL_TOP_SCORE), WHITE},
    {LINE_LEFT,   216,           104, "20",                            WHITE},
    {LINE_RULE,   0,             123, nullptr,                         DARK_BLUE},
    {LINE_RULE,   0,             126, nullptr,                         DARK_BLUE},
    {LINE_CENTRE, SCREEN_CENTRE, 136, "PC CONVERSION BY",              YELLOW},
    {LINE_CENTRE, SCREEN_CENTRE, 144, "ORWIN FALSTEAD",                YELLOW},
    {LINE_CENTRE, SCREEN_CENTRE, 160, "WRITTEN BY DUNSTAN MERRICK",    CYAN},
    {LINE_CENTRE, SCREEN_CENTRE, 176, "! PRESS 1 OR 2 TO PLAY !",      WHITE},
};
// clang-format on

// The credits counter is a fixed number, written after the table.
enum { CREDITS_X = 232, CREDITS_Y = 192, CREDITS_SHOWN = 10 };

// Where the credits screen stands the characters, beside their score rows.
static const int credits_character_x = 94;
static const int credits_character_y[2] = {64, 88};

static const char *const splash_files[] = {"media/hastemoot.pcx", "media/title.pcx"};

void show_splash_screens() {
    // The key buffer is not cleared: a key pressed during start-up ends the first
    // picture at once.
    for (const char *name : splash_files) {
        if (ending_requested()) return;
        // A picture of another size is shown on a black frame of the screen's size.
        BITMAP *picture = picture_load(name);
        if (!picture) continue;
        present(picture);
        destroy_bitmap(picture);
        commands_wait_press();
    }
}

void title_compose(BITMAP *buffer, BITMAP *picture) {
    clear_bitmap(buffer);
    // Without its picture the title still shows its texts.
    if (picture) draw_sprite(buffer, picture, SCREEN_CENTRE - picture->w / 2, 0);
    lines_draw(buffer, game_font, title_lines, sizeof title_lines / sizeof title_lines[0], -1);
}

bool title_key_continues(int readkey_result) {
    return (readkey_result >> 8) != KEY_ESC;
}

bool title_screen() {
    BITMAP *picture = picture_load("media/pluffet.pcx");
    BITMAP *buffer = picture_create(LOGICAL_W, LOGICAL_H);
    // Loaded for each showing and released when the screen is left.
    sound_load(SOUND_INTRO);
    // The Esc that ended a round must not end the program here.
    clear_keybuf();
    title_compose(buffer, picture);
    present(buffer);
    sound_play(SOUND_INTRO, SOUND_PAN_CENTRE);
    destroy_bitmap(buffer);
    if (picture) destroy_bitmap(picture);
    // "PRESS FIRE": each player's blow key starts a game, and the jump key, besides any
    // key of the buffer. Blow keys are often Shift or Ctrl, which never reach it.
    WatchedKeys start_keys = commands_watch_players(true);
    ScreenPress press = commands_wait_press(&start_keys);
    // Also stops the music if it is still playing.
    sound_release(SOUND_INTRO);
    // Any pad button goes on; Esc is the keyboard's.
    return !ending_requested() && (press.pad >= 0 || title_key_continues(press.key));
}

Pose credits_poses[2];

void credits_place_characters() {
    for (int i = 0; i < 2; i++) {
        Pose *s = &credits_poses[i];
        pose_set_slot(s, SLOT_WALK);
        s->x = credits_character_x;
        s->y = credits_character_y[i];
        s->visible = -1;
        s->flipped = 0;
    }
}

void credits_compose(BITMAP *buffer) {
    clear_bitmap(buffer);
    draw_starfield(buffer);
    // Background 0: each character cell is black over the starfield.
    lines_draw(buffer, game_font, credits_lines, sizeof credits_lines / sizeof credits_lines[0], 0);
    textprintf_ex(buffer, game_font, CREDITS_X, CREDITS_Y, palette_colour(PALETTE_PLAYER_TWO_CYAN),
                  0, "CREDITS %02d", CREDITS_SHOWN);
    // Player two first, so player one lies above.
    for (int i = 1; i >= 0; i--) sprite_draw(players[i].sprite, &credits_poses[i], buffer);
}

int credits_key_players(int readkey_result) {
    if ((readkey_result >> 8) == KEY_ESC) return CREDITS_BACK;
    int c = readkey_result & 0xff;
    return c == '1' || c == '2' ? c - '0' : 0;
}

int credits_press_players(ScreenPress press) {
    // The first pad's button asks for one player, the second pad's for two.
    if (press.pad >= 0) return press.pad < CONTROLS_PADS ? press.pad + 1 : 0;
    return credits_key_players(press.key);
}

int credits_screen() {
    BITMAP *buffer = picture_create(LOGICAL_W, LOGICAL_H);
    credits_place_characters();
    credits_compose(buffer);
    present(buffer);
    destroy_bitmap(buffer);
    while (!ending_requested()) {
        int count = credits_press_players(commands_wait_press());
        if (count) return count;
    }
    return 0;
}
