// options.cpp -- the command line: the game plays with none, records or plays back a game,
// and knows --version and --help
#include "app/options.h"

#include <cstdarg>
#include <cstring>

// From the build: CMake's project version.
#ifndef PLUFFET_VERSION
#error "PLUFFET_VERSION must come from the build"
#endif

static const char USAGE[] =
    "Usage: pluffet [--record FILE | --play FILE [--fast] | --help | --version]\n"
    "Two-player arcade platform game with bubbles. Started without options, it opens\n"
    "its window and plays; settings.ini in the working folder holds its settings.\n"
    "\n"
    "  -h, --help         print this help and quit\n"
    "      --version      print the name and version and quit\n"
    "      --record FILE  write the first round played, to its end, to FILE\n"
    "      --play FILE    play the game recorded in FILE back, then quit\n"
    "      --fast         with --play: as fast as the machine can, then print the\n"
    "                     ticks, the seconds, the ticks per second and the checksum\n"
    "\n"
    "The keys, the settings and the files are described in the manual page, pluffet(6).\n";

enum OptionKind { OPTION_HELP, OPTION_VERSION, OPTION_RECORD, OPTION_PLAY, OPTION_FAST };

struct OptionRow {
    const char *name;
    OptionKind kind;
    bool takes_file;
};

static const OptionRow option_rows[] = {
    {"--help", OPTION_HELP, false},       {"-h", OPTION_HELP, false},
    {"--version", OPTION_VERSION, false}, {"--record", OPTION_RECORD, true},
    {"--play", OPTION_PLAY, true},        {"--fast", OPTION_FAST, false},
};

// The row `arg` names, with its FILE after '=' ("--play=FILE") in `inline_file`.
static const OptionRow *option_find(const char *arg, const char **inline_file) {
    *inline_file = nullptr;
    for (const OptionRow &row : option_rows) {
        size_t n = strlen(row.name);
        if (strncmp(arg, row.name, n) != 0) continue;
        if (arg[n] == '\0') return &row;
        if (row.takes_file && arg[n] == '=') {
            *inline_file = arg + n + 1;
            return &row;
        }
    }
    return nullptr;
}

// The one line of a command line the game does not take, and its exit code.
static int misuse(FILE *err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static int misuse(FILE *err, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    fputs("pluffet: ", err);
    vfprintf(err, fmt, args);
    fputs("; 'pluffet --help' lists the options\n", err);
    va_end(args);
    return OPTIONS_MISUSE;
}

// What was printed must have arrived: a full disk or a closed pipe is an error (1), not
// a success.
static int printed(FILE *out, FILE *err) {
    if (fflush(out) == 0 && !ferror(out)) return 0;
    fprintf(err, "pluffet: cannot write the text out\n");
    return 1;
}

int options_read(int argc, const char *const *argv, FILE *out, FILE *err, Options *chosen) {
    *chosen = Options{};
    const char *given[OPTION_FAST + 1] = {}; // each option's argument as written, once seen
    const char *informational = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i], *file;
        const OptionRow *row = option_find(arg, &file);
        if (!row)
            return misuse(err, "%s '%s'", arg[0] == '-' ? "unknown option" : "unexpected argument",
                          arg);
        if (given[row->kind]) return misuse(err, "'%s' is given twice", row->name);
        given[row->kind] = arg;
        if (row->kind == OPTION_HELP || row->kind == OPTION_VERSION) {
            if (!informational) informational = arg;
            continue;
        }
        if (!row->takes_file) continue;
        // A FILE is never empty nor an option: "--record --fast" misses its FILE.
        if (!file && i + 1 < argc && argv[i + 1][0] != '-') file = argv[++i];
        if (!file || !file[0]) return misuse(err, "'%s' needs a FILE", row->name);
        if (row->kind == OPTION_RECORD) chosen->record_path = file;
        if (row->kind == OPTION_PLAY) chosen->play_path = file;
    }
    // One informational option alone, as GNU programs take them.
    if (informational && argc > 2)
        return misuse(err, "'%s' takes no other argument", informational);
    if (chosen->record_path && chosen->play_path)
        return misuse(err, "'--record' and '--play' do not go together");
    if (given[OPTION_FAST] && !chosen->play_path)
        return misuse(err, "'--fast' goes only with '--play FILE'");
    chosen->fast = given[OPTION_FAST] != nullptr;
    if (!informational) return OPTIONS_PLAY;
    if (given[OPTION_VERSION])
        fprintf(out, "Pluffet %s\n", PLUFFET_VERSION);
    else
        fputs(USAGE, out);
    return printed(out, err);
}
