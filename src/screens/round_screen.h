// round_screen.h -- a round as a screen of the loop: played by the players (and perhaps
// recorded), or a recording played back; stepped once a tick, drawn from its state, done
// when the players leave it
#pragma once

#include <cstdint>

#include "game/round.h"
#include "screens/screen.h"

struct Recording;

enum { ROUND_OVER = 1 };
extern const ScreenRow round_screen;

// A new game for the next round: the player count and both players' starting values.
void round_screen_new_game(int players);

// The first round played from now on is recorded to `path`, from its first tick to its
// end (left with Esc, or the game closed in it).
void round_screen_record_first(const char *path);

// The next round is `recording` played back, at the loop's pace or, `fast`, with no
// sound; only the viewer's Esc and pause act on it. The recording must outlive it. Null
// gives the players their rounds again.
void round_screen_play(const Recording *recording, bool fast);

// How a playback went: the ticks played, the state's checksum after the last, and the
// tick after which its state first differed from the recorded one (0: never).
struct PlaybackReport {
    long ticks;
    uint64_t checksum;
    long apart_at;
    long left_at; // the tick the round was left on before the recording's last; 0: none
};
PlaybackReport round_screen_playback_report();

// The round the screen holds, and the game the next one belongs to, for tests that set
// one up or look into it.
Round *round_screen_round();
const RoundState *round_screen_game();
