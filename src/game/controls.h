// controls.h -- a player's keys and gamepad merged into what the player asks for
#pragma once

struct Player;

// What a player can ask for in a round, as bits of controls_asked's result.
enum {
    ASK_LEFT = 1,
    ASK_RIGHT = 2,
    ASK_JUMP = 4,
    ASK_LAUGH = 8,
    ASK_BLOW = 16,
};

enum { CONTROLS_PADS = 2 }; // the first pad steers player one, the second player two

// Installs the library's joystick driver after the keyboard. No pad, or a driver that
// does not install, leaves the game on the keyboard alone and says nothing.
void controls_install();

// Reads the pads: once per logic tick of a round and often while a screen waits. A
// pad whose device has gone away reads as released from then on.
void controls_poll();

// The actions the player asks for now: a key of the player held, or the matching
// control of the player's pad (stick left, right, up and down; the blow and jump
// buttons).
unsigned controls_asked(const Player *player);

// The buttons of a pad held as last read, as bits; 0 for a pad that is missing or gone.
unsigned controls_pad_buttons(int pad);

// Where a pad's first stick points as last read, as ASK_LEFT, ASK_RIGHT, ASK_JUMP (up)
// and ASK_LAUGH (down) bits; 0 for a pad that is missing or gone.
unsigned controls_pad_stick(int pad);

// Writes each player's keys and pad buttons from the settings into both Player
// records, as they are now (settings.ini, or what the menu changed since).
void controls_take_settings();

// Whether a pad is there and has not gone away since it was found.
bool controls_pad_usable(int pad);

// Watches the device file a pad was opened from: once the file is gone or replaced the
// pad reads as released. controls_install does this for the pads it finds.
void controls_watch_pad(int pad, const char *device);
