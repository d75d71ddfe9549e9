// pace.cpp -- how the loop waits for its next tick
#include "shell/pace.h"

#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/ticks.h"

enum {
    TICK_SLICE_MS = 1, // a tick is 16.7 ms: a slice of 1 keeps the loop on time
    // The longest one wait for the timer's tick lasts: a close request is seen at the
    // next tick at the latest; a timer that stalls this long is waited for in slices.
    TICK_WAIT_MS = 50,
};

bool pace_wait_tick() {
    while (!tick_pending() && !ending_requested())
        if (!tick_wait(TICK_WAIT_MS)) hooks.rest(TICK_SLICE_MS);
    return !ending_requested();
}
