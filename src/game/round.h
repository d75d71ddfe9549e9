// round.h -- one round of play: walk-in, player movement, timed events
#pragma once

#include <allegro.h>

struct Level;
struct Sprite;

enum RoundState { LEAVE = 0, WALK_IN = 1, PLAY = 2, HURRY_UP = 3, TOO_LATE = 4 };

struct Round {
    int number;
    int state;
    int play_ticks;   // logic ticks since play began
    int state_ticks;  // ticks spent in HURRY_UP or TOO_LATE
    int jingle_voice; // voice of the jingle the round waits for, -1 for none
    Level *level;
    BITMAP *back_buffer;
};

// Runs one round and returns when the players leave with Esc.
void play_round(int round_number);

// The pieces of play_round, so tests can drive a round tick by tick.
void round_begin(Round *round, int round_number);
void round_step(Round *round);    // one logic tick
void round_compose(Round *round); // one frame on the back buffer, not presented
void round_end(Round *round);

// True when a solid cell lies under either foot column on row (y + dy) / 8.
bool probe_feet(const Level *level, const Sprite *sprite, int dy);

// A cell's solidity with the grid's outside: solid left, right and below it, open above.
bool level_solid_at(const Level *level, int column, int row);
