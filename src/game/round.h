// round.h -- one round of play: walk-in, player movement, timed events
#pragma once

#include <allegro.h>

#include "shell/ticks.h"

struct Level;

enum RoundState {
    ROUND_LEAVE = 0,
    ROUND_WALK_IN = 1,
    ROUND_PLAY = 2,
    ROUND_HURRY_UP = 3,
    ROUND_TOO_LATE = 4
};

enum {
    HURRY_UP_TICKS = 60 * TICKS_PER_SECOND,                  // one minute of play
    TOO_LATE_TICKS = HURRY_UP_TICKS + 15 * TICKS_PER_SECOND, // fifteen seconds after that
    // The round banner shows while play_ticks is below this: a second and a half.
    ROUND_BANNER_TICKS = 3 * TICKS_PER_SECOND / 2,
};

struct Round {
    int number;
    int state;
    int play_ticks;   // logic ticks since play began
    int state_ticks;  // ticks spent in ROUND_HURRY_UP or ROUND_TOO_LATE
    int jingle_voice; // voice of the jingle the round waits for, -1 for none
    int jingle_until; // state_ticks by which the wait for that jingle ends, finished or not
    Level *level;
    BITMAP *back_buffer;
    bool jingle_started; // the hurry-up jingle has been asked for in this ROUND_HURRY_UP
};

// Puts both characters where a round starts them and hides player two's in a
// one-player game; the menu loop calls it after the story, before play_round.
void round_place_characters();

// Runs one round and returns when the players leave with Esc or the game is asked to end.
void play_round(int round_number);

// The pieces of play_round, so tests can drive a round tick by tick.
void round_begin(Round *round, int round_number);
void round_step(Round *round);    // one logic tick
void round_compose(Round *round); // one frame on the back buffer, not presented
void round_end(Round *round);

// round_begin with a level already in hand: the round takes it over.
void round_setup(Round *round, int round_number, Level *level);

// One pass of the loop: a logic step for every pending tick, then one frame, presented;
// with the frame cap on, then a rest until the next tick.
void round_pass(Round *round);

// Passes until the round is left, or at once on a close request, whatever the state.
void round_run(Round *round);
