// options.h -- the command line: the game plays with none, and knows --version and --help
#pragma once

#include <cstdio>

enum {
    OPTIONS_PLAY = -1,  // no argument: start the game
    OPTIONS_MISUSE = 2, // the exit code of an argument the game does not know
};

// Reads the arguments as GNU programs do: "--version" prints the name and version and
// "--help" (or "-h") the usage on `out`, each giving exit code 0 (1 when `out` cannot
// be written); any other argument, or more than one, is one line on `err` and exit
// code 2. Without arguments OPTIONS_PLAY.
int options_read(int argc, const char *const *argv, FILE *out, FILE *err);
