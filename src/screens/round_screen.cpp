// round_screen.cpp -- a round as a screen of the loop
#include "screens/round_screen.h"

#include "display/display.h"
#include "game/round.h"
#include "game/session.h"

static Round round_now = {};

static void round_screen_enter() {
    round_now = {};
    session_begin_round(&round_now, SESSION_FIRST_ROUND);
}

// A paused round's picture stands still: only the tick that pauses it and the one that
// lets it go on change it.
static bool round_screen_tick(const TickCommands &c) {
    bool was_paused = round_now.paused;
    round_step(&round_now, c);
    return !(was_paused && round_now.paused);
}

static void round_screen_draw(BITMAP *frame) {
    round_compose(&round_now);
    blit(round_now.back_buffer, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
}

static int round_screen_done() {
    return round_now.state == ROUND_LEAVE ? ROUND_OVER : 0;
}

static void round_screen_leave() {
    round_end(&round_now);
}

const ScreenRow round_screen = {"round", round_screen_enter, round_screen_tick, round_screen_draw,
                                false,   round_screen_done,  round_screen_leave};
