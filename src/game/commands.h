// commands.h -- every command of the game in one table, and the tick's commands read
// once from the keys and pads
#pragma once

#include <allegro.h>

#include "game/controls.h"
#include "shell/settings.h"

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
};
enum { COMMAND_NO_AXIS = -1, COMMAND_AXIS_X = 0, COMMAND_AXIS_Y = 1 };
extern const CommandRow command_rows[];
extern const int command_row_count;

// What one tick asks for: each player's actions, and the game commands held now and
// those newly pressed since the last read. The Pause key gives presses only: the
// library flips its state on each press and never reports it released.
struct TickCommands {
    unsigned asked[CONTROLS_PADS]; // ASK_ bits of player one and player two
    unsigned held;                 // COMMAND_ bits
    unsigned pressed;              // COMMAND_ bits that were not held at the last read
};

// Reads the pads and the keys once: the round calls it once a logic tick, the story
// once a tick and a waiting screen each time it looks.
TickCommands commands_read();

// Carries out the commands that mean the same on every screen: mute and full screen.
void commands_apply(const TickCommands &commands);

// The key buffer's view: a key that is a mute or full-screen command is taken out
// of the buffer (0), so no waiting screen takes it for its own choice; any other key
// (Enter alone, P) is left as it was. `readkey_value` is the scancode in the upper
// byte; `alt_held` whether Alt was down when it was pressed.
int commands_filter_key(int readkey_value, bool alt_held);

// Hooks the filter into the library's keyboard; after install_keyboard.
void commands_install();
