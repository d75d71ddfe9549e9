// round.h -- one round of play: walk-in, player movement, timed events
#pragma once

#include <allegro.h>

#include "game/commands.h"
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

// Where a round starts a character: placed there before the round begins, floated to
// the walk-in target, where play begins, facing this way.
struct RoundStart {
    int x, y;
    int walk_in_x, walk_in_y;
    int facing; // Player::facing; the Sprite is flipped to match
};

enum { ROUND_NO_MUSIC = -1 };

// One round of a game: its number, its level, the music its play starts (a SoundId, or
// ROUND_NO_MUSIC) and each player's start. The session holds the table of them.
struct RoundPlan {
    int number;
    int level;
    int music;
    RoundStart start[2];
};

struct Round {
    RoundPlan plan;
    int number;
    int state;
    int play_ticks;   // logic ticks since play began
    int state_ticks;  // ticks spent in ROUND_HURRY_UP or ROUND_TOO_LATE
    int jingle_voice; // voice of the jingle the round waits for, -1 for none
    int jingle_until; // state_ticks by which the wait for that jingle ends, finished or not
    Level *level;
    BITMAP *back_buffer;
    bool jingle_started; // the hurry-up jingle has been asked for in this ROUND_HURRY_UP
    bool paused;         // the players have paused: ticks pass, nothing of the round moves
};

// The pieces of a round, so tests can drive one tick by tick.
void round_step(Round *round, const TickCommands &commands); // one logic tick
void round_compose(Round *round); // one frame on the back buffer, not presented
void round_end(Round *round);

// Starts a round on a level in hand, which it takes over: both players faced as the
// plan says, whatever the player count, and the walk-in begun. The characters must
// already stand at the plan's places (session_setup_round).
void round_setup(Round *round, const RoundPlan *plan, Level *level);
