// ticks.cpp -- the logic clock's counter, its timer handler and the helpers that take ticks
#include "shell/ticks.h"

#include <allegro.h>

std::atomic<int> tick_counter{0};

void tick_handler() {
    tick_counter.fetch_add(1);
}
END_OF_FUNCTION(tick_handler)

bool tick_take() {
    // Only the main thread takes ticks, and the timer thread only adds them, so the
    // counter cannot drop to zero between the test and the subtraction.
    if (!tick_pending()) return false;
    tick_counter.fetch_sub(1);
    return true;
}

bool tick_pending() {
    return tick_counter.load() != 0;
}

void tick_restart() {
    tick_counter.store(0);
}
