// options.cpp -- the command line: the game plays with none, records or plays back a game,
// hosts or joins a game on two machines, and knows --version and --help
#include "app/options.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "net/link.h"
#include "shell/address.h"
#include "shell/why.h"

// From the build: CMake's project version.
#ifndef PLUFFET_VERSION
#error "PLUFFET_VERSION must come from the build"
#endif

static const char USAGE[] =
    "Usage: pluffet [--host [PORT] | --join ADDRESS[:PORT]] [--record FILE]\n"
    "       pluffet --play FILE [--fast] | --help | --version\n"
    "Two-player arcade platform game with bubbles. Started without options, it opens\n"
    "its window and plays; settings.ini in the working folder holds its settings.\n"
    "F1 on the title screen opens the game's menu: the controls, the options (saved\n"
    "to settings.ini), a game on two machines, the recorded rounds.\n"
    "\n"
    "  -h, --help         print this help and quit\n"
    "      --version      print the name and version and quit\n"
    "      --record FILE  write the first round played, to its end, to FILE\n"
    "      --play FILE    play the game recorded in FILE back, then quit; P pauses,\n"
    "                     . steps a tick while paused, Up and Down play faster\n"
    "                     and slower, Left and Right jump 10 seconds, Esc leaves\n"
    "      --fast         with --play: as fast as the machine can, then print the\n"
    "                     ticks, the seconds, the ticks per second and the checksum\n"
    "      --host [PORT]  wait for a second player on another machine, who joins\n"
    "                     on UDP port PORT (24680, or [net] port in settings.ini)\n"
    "      --join ADDRESS[:PORT]\n"
    "                     play with the machine hosting at ADDRESS (an IPv4\n"
    "                     address or a host name) on PORT, as --host has it\n"
    "\n"
    "Every round played is kept in rounds/ in the working folder ([record] keep).\n"
    "The keys, the settings and the files are described in the manual page, pluffet(6):\n"
    "'man pluffet' where the game is installed, 'man -l build/packaging/pluffet.6' in\n"
    "the sources it was built from.\n";

enum OptionKind {
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_RECORD,
    OPTION_PLAY,
    OPTION_FAST,
    OPTION_HOST,
    OPTION_JOIN,
    OPTION_KIND_COUNT
};

// What follows an option: nothing, a value it must have, or one it may have.
enum OptionTakes { TAKES_NOTHING, TAKES_VALUE, TAKES_MAYBE };

struct OptionRow {
    const char *name;
    OptionKind kind;
    OptionTakes takes;
    const char *value_name; // as the messages name the value
};

static const OptionRow option_rows[] = {
    {"--help", OPTION_HELP, TAKES_NOTHING, nullptr},
    {"-h", OPTION_HELP, TAKES_NOTHING, nullptr},
    {"--version", OPTION_VERSION, TAKES_NOTHING, nullptr},
    {"--record", OPTION_RECORD, TAKES_VALUE, "a FILE"},
    {"--play", OPTION_PLAY, TAKES_VALUE, "a FILE"},
    {"--fast", OPTION_FAST, TAKES_NOTHING, nullptr},
    {"--host", OPTION_HOST, TAKES_MAYBE, "a PORT"},
    {"--join", OPTION_JOIN, TAKES_VALUE, "an ADDRESS"},
};

// The row `arg` names, with its value after '=' ("--play=FILE") in `inline_file`.
static const OptionRow *option_find(const char *arg, const char **inline_file) {
    *inline_file = nullptr;
    for (const OptionRow &row : option_rows) {
        size_t n = strlen(row.name);
        if (strncmp(arg, row.name, n) != 0) continue;
        if (arg[n] == '\0') return &row;
        if (row.takes != TAKES_NOTHING && arg[n] == '=') {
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

// A port, or 0 when `text` is none.
static int port_number(const char *text) {
    int port = 0;
    return address_port(text, &port) ? port : 0;
}

// ADDRESS[:PORT] into `chosen`, as the link splits and checks it; without a PORT the
// port stays 0, the settings' one. False for anything else.
static bool join_address(const char *text, Options *chosen) {
    int port;
    if (!net_link_parse_join(text, chosen->join_host, sizeof chosen->join_host, &port))
        return false;
    if (port) chosen->port = port;
    return true;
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
    const char *given[OPTION_KIND_COUNT] = {}; // each option's argument as written, once seen
    const char *informational = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i], *file;
        const OptionRow *row = option_find(arg, &file);
        if (!row)
            return misuse(err, "%s '%s'", arg[0] == '-' ? "unknown option" : "unexpected argument",
                          why_shown(arg).c_str());
        if (given[row->kind]) return misuse(err, "'%s' is given twice", row->name);
        given[row->kind] = arg;
        if (row->kind == OPTION_HELP || row->kind == OPTION_VERSION) {
            if (!informational) informational = arg;
            continue;
        }
        if (row->takes == TAKES_NOTHING) continue;
        // A value is never empty nor an option: "--record --fast" misses its FILE.
        if (!file && i + 1 < argc && argv[i + 1][0] != '-') file = argv[++i];
        if (row->takes == TAKES_MAYBE && !file)
            file = "";
        else if (!file || !file[0])
            return misuse(err, "'%s' needs %s", row->name, row->value_name);
        if (row->kind == OPTION_RECORD) chosen->record_path = file;
        if (row->kind == OPTION_PLAY) chosen->play_path = file;
        if (row->kind == OPTION_HOST && file[0] && !(chosen->port = port_number(file)))
            return misuse(err, "'%s' is no port (1 to 65535)", why_shown(file).c_str());
        if (row->kind == OPTION_JOIN && !join_address(file, chosen))
            return misuse(err,
                          "'%s' is no IPv4 address or host name, with or without a :PORT "
                          "(1 to 65535)",
                          why_shown(file).c_str());
    }
    // One informational option alone, as GNU programs take them.
    if (informational && argc > 2)
        return misuse(err, "'%s' takes no other argument", informational);
    if (chosen->record_path && chosen->play_path)
        return misuse(err, "'--record' and '--play' do not go together");
    if (given[OPTION_FAST] && !chosen->play_path)
        return misuse(err, "'--fast' goes only with '--play FILE'");
    if (given[OPTION_HOST] && given[OPTION_JOIN])
        return misuse(err, "'--host' and '--join' do not go together");
    if ((given[OPTION_HOST] || given[OPTION_JOIN]) && chosen->play_path)
        return misuse(err, "'--play' does not go with '%s'",
                      given[OPTION_HOST] ? "--host" : "--join");
    chosen->net = given[OPTION_HOST]   ? OPTIONS_HOST
                  : given[OPTION_JOIN] ? OPTIONS_JOIN
                                       : OPTIONS_LOCAL;
    chosen->fast = given[OPTION_FAST] != nullptr;
    if (!informational) return OPTIONS_PLAY;
    if (given[OPTION_VERSION])
        fprintf(out, "Pluffet %s\n", PLUFFET_VERSION);
    else
        fputs(USAGE, out);
    return printed(out, err);
}
