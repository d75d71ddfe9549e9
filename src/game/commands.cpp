// commands.cpp -- every command of the game in one table, and the tick's commands read
// once from the keys and pads
#include "game/commands.h"

#include "display/display.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/globals.h"

using JA = JOYSTICK_AXIS_INFO;
enum { NONE = COMMAND_NO_SETTING };
// clang-format off
const CommandRow command_rows[] = {
    // A player's: key field, stick direction, pad button field.
    {"left",  COMMAND_OF_PLAYER, ASK_LEFT,  &Player::key_left,  COMMAND_AXIS_X,  &JA::d1, nullptr,           NONE,     0,     false, NONE},
    {"right", COMMAND_OF_PLAYER, ASK_RIGHT, &Player::key_right, COMMAND_AXIS_X,  &JA::d2, nullptr,           NONE,     0,     false, NONE},
    {"jump",  COMMAND_OF_PLAYER, ASK_JUMP,  &Player::key_up,    COMMAND_AXIS_Y,  &JA::d1, &Player::pad_jump, NONE,     0,     false, NONE},
    {"laugh", COMMAND_OF_PLAYER, ASK_LAUGH, &Player::key_down,  COMMAND_AXIS_Y,  &JA::d2, nullptr,           NONE,     0,     false, NONE},
    {"blow",  COMMAND_OF_PLAYER, ASK_BLOW,  &Player::key_fire,  COMMAND_NO_AXIS, nullptr, &Player::pad_blow, NONE,     0,     false, NONE},
    // The game's: key setting, fixed key, pad button setting.
    {"leave",      COMMAND_OF_GAME, COMMAND_LEAVE,      nullptr, COMMAND_NO_AXIS, nullptr, nullptr, NONE,               KEY_ESC,   false, NONE},
    {"pause",      COMMAND_OF_GAME, COMMAND_PAUSE,      nullptr, COMMAND_NO_AXIS, nullptr, nullptr, SETTING_PAUSE,      KEY_PAUSE, false, SETTING_PAD_PAUSE},
    {"mute",       COMMAND_OF_GAME, COMMAND_MUTE,       nullptr, COMMAND_NO_AXIS, nullptr, nullptr, SETTING_MUTE,       0,         false, NONE},
    {"fullscreen", COMMAND_OF_GAME, COMMAND_FULLSCREEN, nullptr, COMMAND_NO_AXIS, nullptr, nullptr, SETTING_FULLSCREEN, KEY_ENTER, true,  NONE},
};
// clang-format on
const int command_row_count = sizeof command_rows / sizeof command_rows[0];

// The game commands held at the last read, for telling a press from a hold.
static unsigned held_before = 0;

// The library keeps no held state for the Pause key: each press flips key[KEY_PAUSE]
// and its release is not reported. So that key counts by its flips, each one a press.
static bool pause_key_before = false;

static bool alt_held() {
    return key[KEY_ALT] || key[KEY_ALTGR];
}

// Whether a key is one of a game command's: its own key, or the fixed second key with
// Alt as the row asks. Enter without Alt is nobody's command.
static int set_key(const CommandRow &row) {
    return row.game_key == COMMAND_NO_SETTING ? 0 : settings_number(SettingId(row.game_key));
}

static bool game_key_is(const CommandRow &row, int scancode, bool alt) {
    if (scancode == set_key(row)) return true;
    return row.fixed_key && scancode == row.fixed_key && (!row.fixed_needs_alt || alt);
}

static bool game_row_uses(const CommandRow &row, int scancode) {
    return set_key(row) == scancode || row.fixed_key == scancode;
}

static bool game_row_held(const CommandRow &row) {
    int own = set_key(row);
    if (own && own != KEY_PAUSE && key[own]) return true;
    if (row.fixed_key && row.fixed_key != KEY_PAUSE && key[row.fixed_key] &&
        (!row.fixed_needs_alt || alt_held()))
        return true;
    if (row.game_button == COMMAND_NO_SETTING) return false;
    int button = settings_number(SettingId(row.game_button));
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
    bool pause_key = key[KEY_PAUSE] != 0;
    if (pause_key != pause_key_before)
        for (const CommandRow &row : command_rows)
            if (row.owner == COMMAND_OF_GAME && game_row_uses(row, KEY_PAUSE)) c.pressed |= row.bit;
    pause_key_before = pause_key;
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
