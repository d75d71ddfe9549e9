// options.h -- the command line: the game plays with none, records or plays back a game,
// hosts or joins a game on two machines, and knows --version and --help
#pragma once

#include <cstdio>

enum {
    OPTIONS_PLAY = -1,  // go on: start the game as the options say
    OPTIONS_MISUSE = 2, // the exit code of an argument the game does not know
};

// A game on two machines: this one waits for the other (hosts), calls it (joins), or
// watches the host's round from a third.
enum OptionsNet { OPTIONS_LOCAL, OPTIONS_HOST, OPTIONS_JOIN, OPTIONS_WATCH };

enum {
    OPTIONS_HOST_NAME_SIZE = 254, // a name of the DNS: at most 253 characters
};

// What the command line asks of the game. The paths point into argv.
struct Options {
    const char *record_path; // --record FILE: the first round played is written there
    const char *play_path;   // --play FILE: a recorded game is played back, then the game ends
    bool fast;               // --fast: the playback as fast as the machine can
    OptionsNet net;          // --host [PORT], --join or --watch ADDRESS[:PORT]
    // The other machine's IPv4 address or name, with --join or --watch.
    char join_host[OPTIONS_HOST_NAME_SIZE];
    // --host PORT, or the PORT of --join; 0 when not given ([net] port then holds).
    int port;
};

// Reads the arguments as GNU programs do: "--version" prints the name and version and
// "--help" (or "-h") the usage on `out`, each alone, giving exit code 0 (1 when `out`
// cannot be written). "--record FILE", or "--play FILE" with or without "--fast", in
// any order, fill `chosen` and give OPTIONS_PLAY, as no argument does; so do "--host"
// with or without a PORT (1 to 65535), and "--join ADDRESS" with or without ":PORT",
// ADDRESS being an IPv4 address or a host name (letters, digits, '-' and '.'), and
// "--watch ADDRESS" as --join takes it, each
// with or without "--record FILE". Anything else (an unknown argument, a missing FILE or
// ADDRESS, a bad PORT or ADDRESS, an option twice, --record with --play, --fast without
// --play, --play or two of --host, --join and --watch, or one with --play) is one line on
// `err` and exit code 2.
int options_read(int argc, const char *const *argv, FILE *out, FILE *err, Options *chosen);
