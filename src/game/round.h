// round.h -- one round of play: its start, its step and its frame, and the loop that runs it
#pragma once

#include <allegro.h>

#include "game/round_events.h"
#include "game/round_state.h"

struct Level;
struct TickCommands;

// The ticks each jingle holds the round: its length at its own rate, rounded up, and
// never more than 10 seconds; a sample that did not load holds it no tick.
struct RoundWaits {
    int hurry_up, too_late;
};
int jingle_wait_ticks(const SAMPLE *jingle);
RoundWaits round_jingle_waits(const SAMPLE *hurry_up, const SAMPLE *too_late);

// Starts a round: the plan, the player count and the jingle waits taken in, both
// players faced as the plan says, whatever the count, and the walk-in begun. The
// players' play fields (a new game's, or the last round's) and places are the
// caller's (session_setup_round).
void round_setup(RoundState *round, const RoundPlan *plan, int player_count, RoundWaits waits);

// One logic tick, from the state, the level and the tick's commands alone. Of the
// commands it reads each player's asked bits, COMMAND_LEAVE held and COMMAND_PAUSE
// pressed. The sounds the tick asks for are written to `events`, emptied first.
void round_step(RoundState *round, const Level *level, const TickCommands &commands,
                RoundEvents *events);

// Sounds that follow the state rather than a command, asked of the state after every
// step: none in the game yet. A test puts one in (a bubble's pop, say) to hold the
// round's callers to their rule: each sound of a tick they count heard once.
extern void (*round_state_sounds)(const RoundState *after, RoundEvents *events);

// One frame of the round on `frame`, not presented: the field, the side panel, the
// round banner or the pause's word, and the characters, bubbles and hurry-up banner in
// the players' looks.
void round_draw(const RoundState *round, const Level *level, BITMAP *frame);

// The pause's word over the field, as a paused round shows it: for a viewer's own pause.
void round_draw_paused(BITMAP *frame);

// A round as the game holds it while it plays: its state and level, and a back buffer
// for a caller that draws it there (null for none).
struct Round {
    RoundState state;
    Level *level;
    BITMAP *back_buffer;
};

// Lets the sounds a pause held go on, stops the music and frees the level and buffer.
void round_end(Round *round);
