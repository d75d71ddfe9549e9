// loop.h -- the one loop of the game: 60 ticks a second, each with one record of
// commands, handed to the screen the flow is on; a picture presented only when it changed
#pragma once

#include "app/flow.h"

// Runs the flow from `first` until it ends, the screen `last` is done (SCREEN_END: no
// such screen), or the game is asked to end. Once a tick it reads the commands,
// carries out mute and full screen itself and hands the record to the screen; a close
// request leaves the screen at once.
void loop_run(ScreenId first, ScreenId last = SCREEN_END);

// The same as fast as the machine allows, with no clock to wait for; returns the ticks
// run. Each frame is drawn, shown at most 60 times a second.
long loop_run_fast(ScreenId first, ScreenId last = SCREEN_END);

// One tick of the loop's screen with these commands, for tests: the screen ticks, and
// when it is done the flow moves on (the next screen entered). Returns the screen the
// loop is on afterwards.
struct Loop {
    ScreenId on;
    ScreenId last; // the loop ends once this screen is done
    bool changed;  // the picture changed since it was last presented
    bool moving;   // the last tick changed it
    // Where the screen is drawn: a screen done in a tick that changed its picture is
    // shown once more before it is left, as the game shows its last moment. Null: not.
    BITMAP *frame;
};
void loop_start(Loop *loop, ScreenId first, ScreenId last = SCREEN_END);
void loop_tick(Loop *loop, const TickCommands &commands);
// Draws the screen's picture into `frame` (or on the display, for a screen that draws
// there) and presents it.
void loop_show(Loop *loop, BITMAP *frame);
void loop_stop(Loop *loop);

// Every pending tick worked off, then the picture shown when it changed (or on every
// pass while it moves, with the frame cap off).
void loop_catch_up(Loop *loop, BITMAP *frame);

// One pass of the loop: loop_catch_up, then a rest until the next tick (or, uncapped and
// moving, just a chance for the other threads).
void loop_pass(Loop *loop, BITMAP *frame);
