// session.h -- the game's flow around its rounds: a new game's starting values, the
// rounds a game plays, and placing the characters before each
#pragma once

#include "game/round.h"

enum { SESSION_FIRST_ROUND = 1 }; // every game starts, and today ends, with round 1

// The plan of a round: the table's row for the number. The game plays round 1 only; a
// number the table does not list gets the level of its number, no music, and the first
// round's places.
RoundPlan session_round_plan(int round_number);
// Whether the table lists the round: a round of this game, whose level comes with it.
bool session_round_listed(int round_number);

// A new game in `game`: the player count chosen on the credits screen and both
// players' starting values; everything else of it is cleared.
void session_new_game(RoundState *game, int count);

// Puts both characters where the plan starts them, in their bubbles, and hides player
// two's in a one-player game.
void session_place_characters(RoundState *round, const RoundPlan *plan);

// A round ready to run in `round`, which holds the game's players: the characters
// placed as its plan says, then the round set up with the jingle waits given.
void session_setup_round(RoundState *round, int round_number, RoundWaits waits);
