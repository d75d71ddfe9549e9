// pace.h -- how the loop waits for its next tick: short rests that a close request cuts
// short
#pragma once

// Every rest goes through hooks.rest (shell/hooks.h), so tests can run a clock of their own.

// Rests in 1 ms slices until a tick is pending. False when a close request came first.
// Keys do not end the rest: they are read at the tick it waits for.
bool pace_wait_tick();
