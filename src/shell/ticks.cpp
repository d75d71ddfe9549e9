// ticks.cpp -- the logic clock's counter, its timer handler and the helpers that take ticks
#include "shell/ticks.h"

#include <allegro.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>

std::atomic<int> tick_counter{0};

// Posted by the timer's thread at each tick once `signalling` is set; never destroyed,
// as the timer may still post while the program ends. sem_post is safe from any thread
// and costs no system call while nothing waits.
static sem_t tick_signal;
static std::atomic<bool> signalling{false};

void tick_handler() {
    tick_counter.fetch_add(1);
    if (signalling.load(std::memory_order_acquire)) sem_post(&tick_signal);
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

void tick_signal_start() {
    if (signalling.load()) return;
    sem_init(&tick_signal, 0, 0);
    signalling.store(true, std::memory_order_release);
}

bool tick_wait(int most_ms) {
    if (!signalling.load(std::memory_order_acquire)) return false;
    // Posts of the ticks already counted (the loop was busy drawing) are dropped first,
    // so the wait below ends at a tick still to come, or at one the counter holds.
    while (sem_trywait(&tick_signal) == 0) {
    }
    if (tick_pending()) return true;
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until); // a change of the wall clock cannot stretch it
    until.tv_sec += most_ms / 1000;
    until.tv_nsec += (most_ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(&tick_signal, CLOCK_MONOTONIC, &until) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void tick_signal_stop() {
    signalling.store(false);
}
