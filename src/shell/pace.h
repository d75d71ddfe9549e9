// pace.h -- how the loop waits for its next tick: short rests that a close request cuts
// short
#pragma once

// Every rest goes through hooks.rest (shell/hooks.h), so tests can run a clock of their own.

// Sleeps until the library's timer brings a tick (tick_wait), or, before the timer runs
// and under a test's clock, rests in 1 ms slices until a tick is pending. False when a
// close request came first.
// Keys do not end the rest: they are read at the tick it waits for.
bool pace_wait_tick();
