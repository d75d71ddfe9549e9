// hooks.h -- the game's calls to the clock, the sound card, the pads and the display's
// modes, in one place, so tests can stand in for any of them
#pragma once

#include <allegro.h>

struct Hooks {
    void (*rest)(unsigned int ms); // every rest of the loops and waits
    long long (*now_ms)();         // a monotonic clock in milliseconds, for timed pauses
    int (*play_sample)(const SAMPLE *sample, int volume, int pan, int frequency, int loop);
    void (*stop_sample)(const SAMPLE *sample);
    int (*voice_position)(int voice);
    void (*voice_volume)(int voice, int volume); // a sounding voice's volume (mute)
    void (*voice_hold)(int voice);               // holds a voice where it is (pause)
    void (*voice_go_on)(int voice);              // and lets it go on from there
    void (*voice_place)(int voice, int frame);   // where a voice reads its sample next
    void (*voice_end)(int voice);                // stops one voice and frees it
    // Holds the library's mixer between two of its buffers (true) and lets it go on
    // (false), so what is done meanwhile reaches every voice at the same sample.
    void (*mixer_hold)(bool hold);
    int (*read_pads)(); // reads the pads' devices
    // Opens a display mode; the desktop's size (full screen is opened at it).
    int (*set_gfx_mode)(int card, int w, int h, int v_w, int v_h);
    int (*desktop_size)(int *width, int *height);
    // Whether a window manager that knows the full-screen state runs, and the request
    // to it to put the game's window in that state or take it out.
    bool (*window_manager_answers)();
    void (*window_fullscreen)(bool on);
};

// What the game calls; hooks_library until a test puts its own in.
extern Hooks hooks;

// The library's rest, play_sample, stop_sample, voice_get_position, voice_set_volume,
// voice_stop, voice_start, voice_set_position, deallocate_voice, the hold of its
// background thread (which mixes), poll_joystick,
// set_gfx_mode and get_desktop_resolution, the steady clock,
// and the desktop's full-screen requests.
extern const Hooks hooks_library;

// Puts the library's calls back, after a test.
void hooks_restore();
