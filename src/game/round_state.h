// round_state.h -- everything of a round that changes as it plays, as one plain value
#pragma once

#include <cstdint>
#include <type_traits>

#include "game/bubbles.h"
#include "game/player.h"
#include "shell/checksum.h"
#include "shell/ticks.h"

// RoundState::state, the stage the round is in.
enum RoundStage {
    ROUND_LEAVE = 0,
    ROUND_WALK_IN = 1,
    ROUND_PLAY = 2,
    ROUND_HURRY_UP = 3,
    ROUND_TOO_LATE = 4,
    ROUND_STAGE_COUNT // the number of stages: a new one goes above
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
    int facing; // PlayerState::facing; the pose is flipped to match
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

// The most Bubbles a round holds. A player blows at most once per run of the blow
// strip, 3 frames of 3 ticks (sprite/sheets.cpp), and a Bubble lives 450 ticks: 50 at
// once for each player, 100 for two. A jump's start or top cuts the strip short, so a
// busy player can blow a little faster; 128 leaves room for that, and a blow with the
// array full spawns nothing.
enum { ROUND_BUBBLES_MAX = 128 };
static_assert(ROUND_BUBBLES_MAX >= 2 * (BUBBLE_GONE_AGE + 8) / 9,
              "room for two players blowing at the blow strip's rate");

// Everything of a round that changes as it plays, in one plain value of ints: it
// copies, compares with memcmp and saves as it is. The looks it is drawn with, the
// keys and the sounds are kept elsewhere.
struct RoundState {
    RoundPlan plan;
    int player_count;   // 1 or 2; player two stays still and hidden in a game for one
    int state;          // RoundStage
    int play_ticks;     // logic ticks since play began
    int state_ticks;    // ticks spent in ROUND_HURRY_UP or ROUND_TOO_LATE
    int jingle_until;   // state_ticks by which the wait for the jingle ends
    int jingle_started; // non-zero: the hurry-up jingle has begun in this ROUND_HURRY_UP
    int paused;         // non-zero: ticks pass, nothing of the round moves
    int hurry_up_wait;  // ticks the hurry-up jingle holds the banner (round_jingle_waits)
    int too_late_wait;  // ticks the too-late jingle holds play
    PlayerState players[2];
    int bubble_count;
    Bubble bubbles[ROUND_BUBBLES_MAX]; // oldest first; the slots past bubble_count are zero
    Pose banner;                       // the hurry-up banner
};
static_assert(std::has_unique_object_representations_v<RoundState>,
              "a round's state is compared and saved byte for byte");

// A checksum of the whole state, cheap enough for every tick.
inline uint64_t round_checksum(const RoundState *round) {
    return checksum_bytes(round, sizeof *round);
}
