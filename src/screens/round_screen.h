// round_screen.h -- the one round runner: every round, whoever plays it, as a screen of
// the loop. Its ticks come from a source (round_source.h): this machine's keys, a
// recording, or the other machine; it steps the round on each confirmed tick once,
// sounds it once, records it, and draws the round from its state
#pragma once

#include <cstdint>

#include "game/round.h"
#include "screens/round_source.h"
#include "screens/screen.h"

struct Recording;

// A playback's bar: the rows from here to the foot of the picture.
enum { VIEWER_BAR_Y = 192 }; // the field's last row of bricks, under the players' feet

extern const ScreenRow round_screen;

// A new game for the next round at this machine's keys: the player count and both
// players' starting values.
void round_screen_new_game(int players);

// The next round's ticks come from `source`; the keys' until another is chosen.
void round_screen_use(const RoundSource *source);

// The first round played from now on (at the keys or on two machines) is recorded to
// `path`, from its first tick to its end (left with Esc, or the game closed in it).
void round_screen_record_first(const char *path);

// The next round is `recording` played back, at the loop's pace or, `fast`, with no
// sound; only the viewer's keys act on it: Esc leaves, P or Pause pauses and goes on,
// the full stop steps one tick while paused, Up and Down play faster (2x, 4x, 8x) and
// slower, Left and Right jump 10 seconds back and on. The recording must outlive it.
// Null gives the players their rounds again. What --play and the list of kept rounds
// both start a playback with; the round screen is then done with ROUND_PLAYED_BACK.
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

// The round the screen holds (its confirmed state), and the game the next round at the
// keys belongs to, for tests that set one up or look into it.
Round *round_screen_round();
const RoundState *round_screen_game();
