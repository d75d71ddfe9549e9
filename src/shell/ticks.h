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
