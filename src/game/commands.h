// commands.h -- the tick's commands, read once a tick from the keys and pads: the players'
// actions, the game's own commands and the screens' choices
#pragma once

#include <allegro.h>

#include "game/command_table.h"
#include "game/controls.h"

// The key that opens the menu from the title; it has no other meaning.
enum { COMMANDS_MENU_KEY = KEY_F1 };

enum { COMMANDS_TYPED_MOST = 8 }; // characters a tick takes in; more wait for the next

// What one tick asks for: each player's actions, and the game commands held now and
// those newly pressed since the last read. The Pause key gives presses only: the
// library flips its state on each press and never reports it released.
struct TickCommands {
    unsigned asked[CONTROLS_PADS]; // ASK_ bits of player one and player two
    unsigned held;                 // COMMAND_ bits
    unsigned pressed;              // COMMAND_ bits that were not held at the last read
    unsigned menu;                 // MENU_ bits: the screens' choices pressed since the last read
    unsigned moves;                // MOVE_ bits: the menu's own keys pressed since the last read
    // For the menu's screens: the first key pressed since the last read that was not
    // down at it (0: none; a key's auto-repeats never count), each pad's buttons newly
    // pressed, and the characters typed, as the keyboard's layout gives them (Backspace
    // as '\b', Enter as '\r'), ending at the first 0.
    int fresh_key;
    unsigned pad_pressed[CONTROLS_PADS];
    char typed[COMMANDS_TYPED_MOST];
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
    // The arrow keys (and a pad's stick, pushed), and the full stop: a recording's
    // viewer goes back and forward, faster and slower, and a tick on; the menu moves.
    MENU_LEFT = 16,
    MENU_RIGHT = 32,
    MENU_UP = 64,
    MENU_DOWN = 128,
    MENU_STEP = 256,
    // F1 or a pad's Back button: the menu, from the title; no key that goes on there.
    MENU_OPEN = 512,
};

// The menu's own keys, fixed whatever the settings say; it moves with MENU_UP, _DOWN,
// _LEFT and _RIGHT.
enum {
    MOVE_CHOOSE = 1, // Enter, Space or a pad's button 0
    MOVE_BACK = 2,   // Backspace or a pad's button 1 (Esc is COMMAND_LEAVE)
    MOVE_DELETE = 4, // the Delete key
};

// The pad buttons the menu knows: the choice, the way back, and Back, which opens it.
enum { MENU_PAD_CHOOSE = 0, MENU_PAD_BACK = 1, MENU_PAD_OPEN = 6 };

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

// Whether the player is typing a line on a screen: the keys that type are then no game
// command's (mute on M, say), until it is called again with false.
void commands_typing(bool on);

// Forgets the presses and holds seen so far, so the next read starts afresh.
void commands_forget();
