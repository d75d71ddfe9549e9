// pace.h -- how the tick-driven loops wait: short rests that a close request cuts short
#pragma once

// The library's rest by default; tests put a clock of their own here.
extern void (*pace_rest)(unsigned int ms);

// Rests in 1 ms slices until a tick is pending. False when a close request came first.
bool pace_wait_tick();

// Rests for about `ms` milliseconds, in slices, returning early on a close request.
void pace_pause(int ms);
