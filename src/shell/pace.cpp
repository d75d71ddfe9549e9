// pace.cpp -- how the tick-driven loops wait: short rests that a close request cuts short,
// and the frame cap
#include "shell/pace.h"

#include <allegro.h>

#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "shell/ticks.h"

enum {
    TICK_SLICE_MS = 1,   // a tick is 16.7 ms: a slice of 1 keeps the loops on time
    PAUSE_SLICE_MS = 10, // a close request waits at most this long during a pause
};

// Rests in slices until a tick is pending or the game is asked to end; a held Esc
// also ends the rest when esc_ends.
static void rest_until_tick(bool esc_ends) {
    while (!tick_pending() && !ending_requested() && !(esc_ends && key[KEY_ESC]))
        hooks.rest(TICK_SLICE_MS);
}

bool pace_wait_tick() {
    rest_until_tick(false);
    return !ending_requested();
}

void pace_pause(int ms) {
    for (int left = ms; left > 0 && !ending_requested(); left -= PAUSE_SLICE_MS)
        hooks.rest(left < PAUSE_SLICE_MS ? left : PAUSE_SLICE_MS);
}

bool pace_cap_frame() {
    if (!settings_number(SETTING_GFX_FRAME_CAP)) return false;
    // Esc is read only at a tick, but a held Esc should never wait behind a rest.
    rest_until_tick(true);
    return true;
}
