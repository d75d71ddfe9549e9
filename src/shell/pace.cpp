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

// Rests in slices until a tick is pending or the game is asked to end.
static void rest_until_tick() {
    while (!tick_pending() && !ending_requested()) hooks.rest(TICK_SLICE_MS);
}

bool pace_wait_tick() {
    rest_until_tick();
    return !ending_requested();
}

// A rest lasts at least what it was asked and often a few ms more, so the slices are
// measured against the clock rather than added up.
void pace_pause(int ms) {
    const long long end = hooks.now_ms() + ms;
    for (long long left = ms; left > 0 && !ending_requested(); left = end - hooks.now_ms())
        hooks.rest(left < PAUSE_SLICE_MS ? (unsigned)left : (unsigned)PAUSE_SLICE_MS);
}

bool pace_cap_frame() {
    if (!settings_number(SETTING_GFX_FRAME_CAP)) return false;
    rest_until_tick();
    return true;
}
