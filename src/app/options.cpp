// options.cpp -- the command line: the game plays with none, and knows --version and --help
#include "app/options.h"

#include <cstring>

// From the build: CMake's project version.
#ifndef PLUFFET_VERSION
#error "PLUFFET_VERSION must come from the build"
#endif

static const char USAGE[] =
    "Usage: pluffet [--help | --version]\n"
    "Two-player arcade platform game with bubbles. Started without options, it opens\n"
    "its window and plays; settings.ini in the working folder holds its settings.\n"
    "\n"
    "  -h, --help     print this help and quit\n"
    "      --version  print the name and version and quit\n"
    "\n"
    "The keys, the settings and the files are described in the manual page, pluffet(6).\n";

static bool known(const char *arg) {
    return !strcmp(arg, "--version") || !strcmp(arg, "--help") || !strcmp(arg, "-h");
}

// What was printed must have arrived: a full disk or a closed pipe is an error (1), not
// a success.
static int printed(FILE *out, FILE *err) {
    if (fflush(out) == 0 && !ferror(out)) return 0;
    fprintf(err, "pluffet: cannot write the text out\n");
    return 1;
}

int options_read(int argc, const char *const *argv, FILE *out, FILE *err) {
    if (argc < 2) return OPTIONS_PLAY;
    int unknown = 0;
    for (int i = 1; i < argc && !unknown; i++)
        if (!known(argv[i])) unknown = i;
    if (unknown) {
        const char *arg = argv[unknown];
        fprintf(err, "pluffet: %s '%s'; 'pluffet --help' lists the options\n",
                arg[0] == '-' ? "unknown option" : "unexpected argument", arg);
        return OPTIONS_MISUSE;
    }
    // One informational option alone, as GNU programs take them.
    if (argc > 2) {
        fprintf(err, "pluffet: '%s' takes no other argument; 'pluffet --help' lists the options\n",
                argv[1]);
        return OPTIONS_MISUSE;
    }
    if (strcmp(argv[1], "--version") == 0)
        fprintf(out, "Pluffet %s\n", PLUFFET_VERSION);
    else
        fputs(USAGE, out);
    return printed(out, err);
}
