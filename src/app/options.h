// options.h -- the command line: the game plays with none, records or plays back a game,
// and knows --version and --help
#pragma once

#include <cstdio>

enum {
    OPTIONS_PLAY = -1,  // go on: start the game as the options say
    OPTIONS_MISUSE = 2, // the exit code of an argument the game does not know
};

// What the command line asks of the game. The paths point into argv.
struct Options {
    const char *record_path; // --record FILE: the first round played is written there
    const char *play_path;   // --play FILE: a recorded game is played back, then the game ends
    bool fast;               // --fast: the playback as fast as the machine can
};

// Reads the arguments as GNU programs do: "--version" prints the name and version and
// "--help" (or "-h") the usage on `out`, each alone, giving exit code 0 (1 when `out`
// cannot be written). "--record FILE", or "--play FILE" with or without "--fast", in
// any order, fill `chosen` and give OPTIONS_PLAY, as no argument does. Anything else
// (an unknown argument, a missing FILE, an option twice, --record with --play, --fast
// without --play) is one line on `err` and exit code 2.
int options_read(int argc, const char *const *argv, FILE *out, FILE *err, Options *chosen);
