// flow.h -- the screens in the order the game goes through them, as one table, and the
// one loop that runs them
#pragma once

#include "screens/screen.h"

enum ScreenId {
    SCREEN_END = -1, // the game is over: the loop returns
    SCREEN_DOWNLOAD = 0,
    SCREEN_SPLASH,
    SCREEN_TITLE,
    SCREEN_CREDITS,
    SCREEN_STORY,
    SCREEN_ROUND,     // every round: at the keys, on two machines, or played back
    SCREEN_LOBBY,     // a game on two machines: the host's wait or the joiner's call
    SCREEN_NET_STORY, // the story before a round on two machines
    SCREEN_NOTICE,    // why a game on two machines ended, for a moment
    SCREEN_MENU,      // the game's own menu, from the title
    SCREEN_COUNT
};

enum { FLOW_ANY_OUTCOME = 0 };

// Where a screen's outcome leads, and what is done on the way (a new game's start, say).
struct FlowStep {
    ScreenId from;
    int outcome; // a screen's outcome, or FLOW_ANY_OUTCOME for all of them
    ScreenId to;
    void (*on_the_way)(int outcome); // null for nothing
};

// The step the flow takes from a screen that is done with `outcome`.
const FlowStep &flow_next(ScreenId from, int outcome);

// The screen of an id.
const ScreenRow &flow_screen(ScreenId id);
