// session.h -- the game's flow around its rounds: a new game's starting values, the
// rounds a game plays, and placing the characters before each
#pragma once

#include "game/round.h"

enum { SESSION_FIRST_ROUND = 1 }; // every game starts, and today ends, with round 1

// The plan of a round: the table's row for the number. The game plays round 1 only; a
// number the table does not list gets the level of its number, no music, and the first
// round's places.
RoundPlan session_round_plan(int round_number);

// Sets the player count chosen on the credits screen and writes a new game's starting
// values into both Player records; the keys and the characters stay.
void session_new_game(int count);

// Puts both characters where the plan starts them and hides player two's in a
// one-player game.
void session_place_characters(const RoundPlan *plan);

// A round ready to run: the characters placed as its plan says, then the round set up
// on the level in hand, which it takes over.
void session_setup_round(Round *round, int round_number, Level *level);

// The same with the plan's level loaded; play_round starts every round this way.
void session_begin_round(Round *round, int round_number);
