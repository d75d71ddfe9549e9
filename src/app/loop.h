// loop.h -- the one loop of the game: 60 ticks a second, each with one record of
// commands, handed to the screen the flow is on; a picture presented only when it changed
#pragma once

#include "app/flow.h"

// Runs the flow from `first` until it ends, the screen `last` is done (SCREEN_END: no
// such screen), or the game is asked to end. Once a tick it reads the commands,
// carries out mute and full screen itself and hands the record to the screen; a close
// request leaves the screen at once.
void loop_run(ScreenId first, ScreenId last = SCREEN_END);

// One tick of the loop's screen with these commands, for tests: the screen ticks, and
// when it is done the flow moves on (the next screen entered). Returns the screen the
// loop is on afterwards.
struct Loop {
    ScreenId on;
    ScreenId last; // the loop ends once this screen is done
    bool changed; // the picture changed since it was last presented
    bool moving;  // the last tick changed it
};
void loop_start(Loop *loop, ScreenId first, ScreenId last = SCREEN_END);
void loop_tick(Loop *loop, const TickCommands &commands);
// Draws the screen's picture into `frame` (or on the display, for a screen that draws
// there) and presents it.
void loop_show(Loop *loop, BITMAP *frame);
void loop_stop(Loop *loop);
