// commands.h -- the tick's commands, read once a tick from the keys and pads: the players'
// actions, the game's own commands and the screens' choices
#pragma once

#include <allegro.h>

#include "game/command_table.h"
#include "game/controls.h"

// What one tick asks for: each player's actions, and the game commands held now and
// those newly pressed since the last read. The Pause key gives presses only: the
// library flips its state on each press and never reports it released.
struct TickCommands {
    unsigned asked[CONTROLS_PADS]; // ASK_ bits of player one and player two
    unsigned held;                 // COMMAND_ bits
    unsigned pressed;              // COMMAND_ bits that were not held at the last read
    unsigned menu;                 // MENU_ bits: the screens' choices pressed since the last read
};

// The choices of the screens that wait for the players, each a press since the last
// tick (a key tapped between two ticks counts). Esc is COMMAND_LEAVE, not one of these.
enum {
    // Any key but Esc, a modifier alone or a mute or full-screen command; any button of
    // either pad; or a player's blow or jump key, whatever key it is (Shift, say).
    MENU_GO_ON = 1,
    MENU_ONE = 2,  // a typed '1', or a button of the first pad: a game for one player
    MENU_TWO = 4,  // a typed '2', or a button of the second pad: a game for two
    MENU_SKIP = 8, // Enter, Space or a player's blow key: the rest of the story skipped
    // The arrow keys, and the full stop: a recording's viewer goes back and forward,
    // faster and slower, and a tick on.
    MENU_LEFT = 16,
    MENU_RIGHT = 32,
    MENU_UP = 64,
    MENU_DOWN = 128,
    MENU_STEP = 256,
};

// Reads the pads and the keys once: the loop calls it once a logic tick. The players'
// actions and the held commands are the keys and buttons down now; a press is counted
// even when its key was let go again before the read.
TickCommands commands_read();

// Carries out the commands that mean the same on every screen: mute and full screen.
// A full-screen press within 0.3 s of the end of a switch is taken for the keyboard's
// echo of the switch's own keys, and ignored.
void commands_apply(const TickCommands &commands);

// A key's press as the keyboard reports it (its scancode, and whether Alt was down),
// kept until the next read; what the keyboard thread calls, and tests.
void commands_key_pressed(int scancode, bool alt_held);

// The character a key's press types (0 for none), kept until the next read: '1' and
// '2' choose one or two players; what the keyboard thread calls, and tests.
void commands_key_typed(int character);

// Hooks the presses into the library's keyboard; after install_keyboard.
void commands_install();

// Forgets the presses and holds seen so far, so the next read starts afresh.
void commands_forget();
