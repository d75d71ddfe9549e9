// front.cpp -- the splash pictures, the title screen and the credits screen
//
// Each screen is composed once, when it comes, and stands while the ticks bring the
// players' choice; nothing on it moves, so nothing is drawn again.
#include "screens/front.h"

#include "display/display.h"
#include "display/lines.h"
#include "display/palette.h"
#include "media/picture.h"
#include "game/commands.h"
#include "game/panel.h"
#include "game/player.h"
#include "media/sound.h"
#include "screens/starfield.h"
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

static const ScreenLine title_menu_line = {LINE_CENTRE, SCREEN_CENTRE, 156, "F1 FOR THE MENU",
                                           CYAN};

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
enum { SPLASH_COUNT = sizeof splash_files / sizeof splash_files[0] };

// The splash picture shown, and which of the files it is; a picture that does not
// load is skipped with its wait.
static BITMAP *splash_picture = nullptr;
static int splash_index = 0;

static void splash_release() {
    if (splash_picture) destroy_bitmap(splash_picture);
    splash_picture = nullptr;
}

// Loads the first picture from `first` on that loads; SPLASH_COUNT when none does.
static void splash_load_from(int first) {
    splash_release();
    for (splash_index = first; splash_index < SPLASH_COUNT; splash_index++)
        if ((splash_picture = picture_load(splash_files[splash_index]))) return;
}

static void splash_enter() {
    splash_load_from(0);
}

// Any key, Esc too, or a pad's button ends a picture.
static bool splash_tick(const TickCommands &c) {
    if (!(c.menu & MENU_GO_ON) && !(c.pressed & COMMAND_LEAVE)) return false;
    splash_load_from(splash_index + 1);
    return true;
}

// A picture of another size is shown from its top-left corner on a black frame.
static void splash_draw(BITMAP *frame) {
    clear_bitmap(frame);
    if (splash_picture) blit(splash_picture, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
}

static int splash_done() {
    return splash_index >= SPLASH_COUNT ? SPLASH_OVER : 0;
}

const ScreenRow splash_screen = {"splash", splash_enter, splash_tick,   splash_draw,
                                 false,    splash_done,  splash_release};

void title_compose(BITMAP *buffer, BITMAP *picture) {
    clear_bitmap(buffer);
    // Without its picture the title still shows its texts.
    if (picture) draw_sprite(buffer, picture, SCREEN_CENTRE - picture->w / 2, 0);
    lines_draw(buffer, game_font, title_lines, sizeof title_lines / sizeof title_lines[0], -1);
    // Ours, in the band the title leaves empty: where the rest of the game is.
    lines_draw(buffer, game_font, &title_menu_line, 1, -1);
}

// "PRESS FIRE": any key but Esc, any pad button, or a player's blow or jump key.
int title_choice(const TickCommands &c) {
    if (c.pressed & COMMAND_LEAVE) return TITLE_LEAVE;
    if (c.menu & MENU_OPEN) return TITLE_MENU;
    return c.menu & MENU_GO_ON ? TITLE_GO_ON : 0;
}

static BITMAP *title_picture = nullptr;
static int title_chosen = 0;

static void title_enter() {
    title_picture = picture_load("media/pluffet.pcx");
    title_chosen = 0;
    // Loaded for each showing and released when the screen is left.
    sound_load(SOUND_INTRO);
    sound_play(SOUND_INTRO, SOUND_PAN_CENTRE);
}

static bool title_tick(const TickCommands &c) {
    title_chosen = title_choice(c);
    return false;
}

static void title_draw(BITMAP *frame) {
    title_compose(frame, title_picture);
}

static int title_done() {
    return title_chosen;
}

static void title_leave() {
    // Also stops the music if it is still playing.
    sound_release(SOUND_INTRO);
    if (title_picture) destroy_bitmap(title_picture);
    title_picture = nullptr;
}

const ScreenRow title_screen = {"title", title_enter, title_tick, title_draw,
                                false,   title_done,  title_leave};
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

int credits_choice(const TickCommands &c) {
    if (c.pressed & COMMAND_LEAVE) return CREDITS_BACK;
    if (c.menu & MENU_ONE) return 1;
    return c.menu & MENU_TWO ? 2 : 0;
}

// The starfield is drawn anew at random each time, so the screen is composed once.
static BITMAP *credits_frame = nullptr;
static int credits_chosen = 0;

static void credits_enter() {
    credits_frame = picture_create(LOGICAL_W, LOGICAL_H);
    credits_chosen = 0;
    credits_place_characters();
    credits_compose(credits_frame);
}

static bool credits_tick(const TickCommands &c) {
    credits_chosen = credits_choice(c);
    return false;
}

static void credits_draw(BITMAP *frame) {
    blit(credits_frame, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
}

static int credits_done() {
    return credits_chosen;
}

static void credits_leave() {
    if (credits_frame) destroy_bitmap(credits_frame);
    credits_frame = nullptr;
}

const ScreenRow credits_screen = {"credits", credits_enter, credits_tick, credits_draw,
                                  false,     credits_done,  credits_leave};
