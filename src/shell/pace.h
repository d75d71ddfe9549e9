// pace.h -- how the tick-driven loops wait: short rests that a close request cuts short,
// and the frame cap
#pragma once

// Every rest goes through hooks.rest (shell/hooks.h), so tests can run a clock of their own.

// Rests in 1 ms slices until a tick is pending. False when a close request came first.
bool pace_wait_tick();

// Rests for about `ms` milliseconds, in slices, returning early on a close request.
void pace_pause(int ms);

// Called by a tick-driven loop after it has presented a frame. The cap is [gfx]
// frame_cap of settings.ini. Off, the round and story loops draw a frame on every pass,
// as fast as the machine allows; on, at most one frame per logic tick, since the frames
// in between would only repeat the one before. With the cap on it rests
// in 1 ms slices until a tick is pending, a close request comes or Esc is held, and
// returns true; with the cap off it returns false at once.
bool pace_cap_frame();
