// hooks.h -- the game's calls to the clock, the sound card, the pads and, during the
// download, the key buffer: in one place, so tests can stand in for any of them
#pragma once

#include <allegro.h>

struct Hooks {
    void (*rest)(unsigned int ms); // every rest of the loops and waits
    int (*play_sample)(const SAMPLE *sample, int volume, int pan, int frequency, int loop);
    void (*stop_sample)(const SAMPLE *sample);
    int (*voice_position)(int voice);
    int (*read_pads)(); // reads the pads' devices
    // Asked during transfers only: takes a waiting key and returns non-zero, or returns 0
    // when no key waits.
    int (*take_key)();
};

// What the game calls; hooks_library until a test puts its own in.
extern Hooks hooks;

// The library's rest, play_sample, stop_sample, voice_get_position and poll_joystick,
// and hooks_take_key_from_keyboard.
extern const Hooks hooks_library;

// Puts the library's calls back, after a test.
void hooks_restore();

// Takes a waiting key from the library's key buffer: 1 whatever its code, 0 when none.
int hooks_take_key_from_keyboard();
