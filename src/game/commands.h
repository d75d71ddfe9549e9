// commands.h -- the tick's commands read once from the keys and pads, and the screens'
// wait for a key or a pad button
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
    MENU_ONE = 2,  // the 1 key, or a button of the first pad: a game for one player
    MENU_TWO = 4,  // the 2 key, or a button of the second pad: a game for two
    MENU_SKIP = 8, // Enter, Space or a player's blow key: the rest of the story skipped
};

// Reads the pads and the keys once: the round calls it once a logic tick, the story
// once a tick and a waiting screen each time it looks.
TickCommands commands_read();

// Carries out the commands that mean the same on every screen: mute and full screen.
// A full-screen press within 0.3 s of the end of a switch is taken for the keyboard's
// echo of the switch's own keys, and ignored.
void commands_apply(const TickCommands &commands);

// The key buffer's view: a key that is a mute or full-screen command is taken out
// of the buffer (0), so no waiting screen takes it for its own choice, and so is Enter
// alone within 0.3 s of the end of a switch; any other key (Enter alone, P) is left
// as it was. `readkey_value` is the scancode in the upper byte; `alt_held` whether Alt
// was down when it was pressed.
int commands_filter_key(int readkey_value, bool alt_held);

// Hooks the filter into the library's keyboard; after install_keyboard.
void commands_install();

// Keys a screen reads from the key array rather than the key buffer, where modifiers
// (Shift, Ctrl, Alt, which players may have as their blow key) never arrive. A key
// already down when the watch starts counts only once released and pressed again.
enum { COMMANDS_WATCHED_MAX = 8 };
struct WatchedKeys {
    int count;
    int codes[COMMANDS_WATCHED_MAX]; // scancodes
    bool down[COMMANDS_WATCHED_MAX]; // as at the last look
};

// Each player's blow key, and with `jump` each one's jump key too, watched from now.
WatchedKeys commands_watch_players(bool jump);

// The scancode of a watched key pressed since the last look, or 0.
int commands_watched_press(WatchedKeys *watched);

// What ended a wait on a screen: a key from the library's key buffer, or a button of
// one of the players' pads pressed during the wait (one held when the wait began
// counts only once released and pressed again). A close request ends the wait with
// key 0, which no screen takes for a choice. A watched key pressed during the wait
// ends it as that key would from the buffer: its scancode in the upper byte.
struct ScreenPress {
    int key; // readkey's result, or -1 when a pad's button came first
    int pad; // the pad whose button was pressed, or -1 for a key
};
ScreenPress commands_wait_press(WatchedKeys *watched = nullptr);
