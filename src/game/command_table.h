// command_table.h -- every command of the game in one table: the players' actions and
// the game's own commands, with the keys, sticks and buttons that ask for each
#pragma once

#include <allegro.h>

struct Player;

// The game's own commands, as bits: they belong to no player.
enum {
    COMMAND_LEAVE = 1,      // Esc: leaves a round; not remappable
    COMMAND_PAUSE = 2,      // stops a round where it is, and lets it go on
    COMMAND_MUTE = 4,       // all sound off, and on again
    COMMAND_FULLSCREEN = 8, // between the window and full screen
};

enum CommandOwner { COMMAND_OF_PLAYER, COMMAND_OF_GAME };

enum { COMMAND_NO_SETTING = -1 };

// One command: its name in [keys] (after p1_ or p2_ for a player's), whose it is, and
// what asks for it. A player's command takes its key and pad button from the Player
// record; the stick's digital flags (d1 left or up, d2 right or down) of the pad's
// first stick ask for it too. A game command takes its key from its setting in [keys]
// (Esc, the leave key, has none), plus a fixed second key that may need Alt held, and
// its button of either pad from a setting too.
struct CommandRow {
    const char *name;
    CommandOwner owner;
    unsigned bit;                        // ASK_ for a player's, COMMAND_ for the game's
    int Player::*player_key;             // a player's key field
    int axis;                            // COMMAND_AXIS_X or _Y of the first stick, or none
    int JOYSTICK_AXIS_INFO::*stick_flag; // d1 or d2
    int Player::*player_button;          // a player's pad button field, or null
    int game_key;                        // a game command's key: a SettingId, or none
    int fixed_key;                       // a game command's fixed key, 0 for none
    bool fixed_needs_alt;                // that key counts only with Alt held
    int game_button;                     // a game command's pad button: a SettingId, or none
    // The loop's own (mute, full screen): its key is nobody's choice on a screen, so it
    // never goes on or chooses there, and a screen's own key may not be it (the
    // settings refuse those keys for its entry).
    bool loop_only;
};
enum { COMMAND_NO_AXIS = -1, COMMAND_AXIS_X = 0, COMMAND_AXIS_Y = 1 };
enum { COMMAND_COUNT = 9 }; // five players' actions and four of the game's
extern const CommandRow command_rows[COMMAND_COUNT];
