// commands.cpp -- every command of the game in one table, and the tick's commands read
// once from the keys and pads
#include "game/commands.h"

#include "display/display.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/globals.h"

enum { START_BUTTON = 7 }; // the Start button of the usual pads

const GameKeys commands_default_game_keys = {
    .leave = KEY_ESC,
    .pause = KEY_P,
    .mute = KEY_M,
    .fullscreen = KEY_F11,
    .pad_pause = START_BUTTON,
};
GameKeys commands_game_keys = commands_default_game_keys;

using JA = JOYSTICK_AXIS_INFO;
// clang-format off
const CommandRow command_rows[] = {
    // A player's: key field, stick direction, pad button field.
    {"left",  COMMAND_OF_PLAYER, ASK_LEFT,  &Player::key_left,  COMMAND_AXIS_X,  &JA::d1, nullptr,           nullptr, 0, false, nullptr},
    {"right", COMMAND_OF_PLAYER, ASK_RIGHT, &Player::key_right, COMMAND_AXIS_X,  &JA::d2, nullptr,           nullptr, 0, false, nullptr},
    {"jump",  COMMAND_OF_PLAYER, ASK_JUMP,  &Player::key_up,    COMMAND_AXIS_Y,  &JA::d1, &Player::pad_jump, nullptr, 0, false, nullptr},
    {"laugh", COMMAND_OF_PLAYER, ASK_LAUGH, &Player::key_down,  COMMAND_AXIS_Y,  &JA::d2, nullptr,           nullptr, 0, false, nullptr},
    {"blow",  COMMAND_OF_PLAYER, ASK_BLOW,  &Player::key_fire,  COMMAND_NO_AXIS, nullptr, &Player::pad_blow, nullptr, 0, false, nullptr},
    // The game's: key field, fixed second key, pad button field.
    {"leave",      COMMAND_OF_GAME, COMMAND_LEAVE,      nullptr, COMMAND_NO_AXIS, nullptr, nullptr, &GameKeys::leave,      0,         false, nullptr},
    {"pause",      COMMAND_OF_GAME, COMMAND_PAUSE,      nullptr, COMMAND_NO_AXIS, nullptr, nullptr, &GameKeys::pause,      KEY_PAUSE, false, &GameKeys::pad_pause},
    {"mute",       COMMAND_OF_GAME, COMMAND_MUTE,       nullptr, COMMAND_NO_AXIS, nullptr, nullptr, &GameKeys::mute,       0,         false, nullptr},
    {"fullscreen", COMMAND_OF_GAME, COMMAND_FULLSCREEN, nullptr, COMMAND_NO_AXIS, nullptr, nullptr, &GameKeys::fullscreen, KEY_ENTER, true,  nullptr},
};
// clang-format on
const int command_row_count = sizeof command_rows / sizeof command_rows[0];

// The game commands held at the last read, for telling a press from a hold.
static unsigned held_before = 0;

static bool alt_held() {
    return key[KEY_ALT] || key[KEY_ALTGR];
}

// Whether a key is one of a game command's: its own key, or the fixed second key with
// Alt as the row asks. Enter without Alt is nobody's command.
static bool game_key_is(const CommandRow &row, int scancode, bool alt) {
    if (scancode == commands_game_keys.*row.game_key) return true;
    return row.fixed_key && scancode == row.fixed_key && (!row.fixed_needs_alt || alt);
}

static bool game_row_held(const CommandRow &row) {
    if (key[commands_game_keys.*row.game_key]) return true;
    if (row.fixed_key && key[row.fixed_key] && (!row.fixed_needs_alt || alt_held())) return true;
    if (!row.game_button) return false;
    int button = commands_game_keys.*row.game_button;
    for (int pad = 0; pad < CONTROLS_PADS; pad++)
        if (controls_pad_buttons(pad) & (1u << button)) return true;
    return false;
}

TickCommands commands_read() {
    controls_poll();
    TickCommands c = {};
    for (int i = 0; i < CONTROLS_PADS; i++) c.asked[i] = controls_asked(&players[i]);
    for (const CommandRow &row : command_rows)
        if (row.owner == COMMAND_OF_GAME && game_row_held(row)) c.held |= row.bit;
    c.pressed = c.held & ~held_before;
    held_before = c.held;
    return c;
}

void commands_apply(const TickCommands &c) {
    if (c.pressed & COMMAND_MUTE) sound_toggle_mute();
    if (c.pressed & COMMAND_FULLSCREEN) display_toggle_fullscreen();
}

int commands_filter_key(int readkey_value, bool alt) {
    int scancode = readkey_value >> 8;
    for (const CommandRow &row : command_rows) {
        if (row.owner != COMMAND_OF_GAME || !(row.bit & (COMMAND_MUTE | COMMAND_FULLSCREEN)))
            continue;
        if (game_key_is(row, scancode, alt)) return 0;
    }
    return readkey_value;
}

// Called by the library's keyboard thread for each key bound for the buffer. Alt is
// already marked in key[] when the key it modifies comes.
static int keyboard_filter(int readkey_value) {
    return commands_filter_key(readkey_value, alt_held());
}

void commands_install() {
    keyboard_callback = keyboard_filter;
}
