// command_table.cpp -- every command of the game in one table
#include "game/command_table.h"

#include "game/controls.h"
#include "game/player.h"
#include "shell/settings.h"

using JA = JOYSTICK_AXIS_INFO;
enum { NONE = COMMAND_NO_SETTING };
// clang-format off
constexpr CommandRow command_rows[COMMAND_COUNT] = {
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

// A row more than COMMAND_COUNT fails to compile; one fewer would be a row of zeros.
static constexpr bool every_row_named() {
    for (const CommandRow &row : command_rows)
        if (!row.name) return false;
    return true;
}
static_assert(every_row_named(), "COMMAND_COUNT rows, each of them filled in");
