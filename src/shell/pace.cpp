// pace.cpp -- how the loop waits for its next tick
#include "shell/pace.h"

#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/ticks.h"

enum { TICK_SLICE_MS = 1 }; // a tick is 16.7 ms: a slice of 1 keeps the loop on time

bool pace_wait_tick() {
    while (!tick_pending() && !ending_requested()) hooks.rest(TICK_SLICE_MS);
    return !ending_requested();
}
