// settings.h -- the display keys and the players' controls in settings.ini
#pragma once

#include <string>

// The settings file as messages name it: the real path of settings.ini in the working
// directory (the installed game's launcher links it from the player's config folder),
// or plain "settings.ini" when there is none.
std::string settings_path();

struct GfxSettings {
    int width;
    int height;
    int flags;     // FLAG_WINDOW, FLAG_STRETCH, FLAG_2XSAI
    int frame_cap; // 1: at most one frame per logic tick; 0: a frame on every pass
};

// Reads section "gfx" of the library's configuration file (settings.ini), in the
// order 2xSAI, stretch, window, height, width, then frame_cap. Missing keys take their
// defaults.
GfxSettings settings_read_gfx();

// One player's controls: five key scancodes and the two pad buttons.
struct PlayerControls {
    int left, right, up, down, fire; // walk left, walk right, jump, laugh, blow
    int pad_blow, pad_jump;          // button numbers, counted from 0
};

// The controls each player has unless the [keys] section names others.
extern const PlayerControls settings_default_controls[2];

// Reads section "keys": p1_left, p1_right, p1_jump, p1_laugh, p1_blow, p1_pad_blow,
// p1_pad_jump and the same with p2_. A key is named as the library's KEY_ constant
// without its prefix, in any case; a button by its number. A missing entry keeps the
// default; so does a value that names no key (Esc included) or no button, with one
// line on stderr naming the section, the entry and the value.
void settings_read_controls(PlayerControls controls[2]);
