// fuzz_support.h -- what every fuzzer of the game shares
#pragma once

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Allegro with no system driver at 32-bit colour and one byte per character, once
// per fuzzing process.
inline void fuzz_allegro_start() {
    static bool started = false;
    if (started) return;
    // As the game does: every byte of a text is its own character.
    set_uformat(U_ASCII);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "Allegro did not start\n");
        abort();
    }
    set_color_depth(32);
    started = true;
}

// A broken promise of the code under test: a crash the fuzzer keeps as a finding.
#define FUZZ_EXPECT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__);               \
            abort();                                                                               \
        }                                                                                          \
    } while (0)
