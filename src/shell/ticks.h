// ticks.h -- the logic clock: a counter the library's timer thread raises 60 times a second
#pragma once

#include <atomic>

enum { TICKS_PER_SECOND = 60 };

// Counted up by tick_handler on the library's timer thread; the tick-driven loops take
// one logic step for each count they take off it. It is the only datum the two threads
// share, so every access is atomic; outside ticks.cpp the game reads and writes it
// only through the helpers below.
extern std::atomic<int> tick_counter;
void tick_handler();

// Takes one pending tick off the counter; false when none was pending.
bool tick_take();
// A tick is waiting to be taken.
bool tick_pending();
// Drops every pending tick, so a loop starts counting from now.
void tick_restart();

// From here on tick_handler also wakes a thread that waits in tick_wait. Called once the
// library's timer runs tick_handler; until then (and in tests, whose clocks raise the
// counter themselves) nothing waits that way.
void tick_signal_start();
// Sleeps until a tick is pending, or `most_ms` pass: one wake-up a tick instead of one a
// millisecond. False when the time ran out, and at once before tick_signal_start.
bool tick_wait(int most_ms);
// Back to the state before tick_signal_start, for tests that run a clock of their own.
void tick_signal_stop();
