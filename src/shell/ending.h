// ending.h -- how the program ends: fatal errors, close requests, signals, a lost display
#pragma once

#include <allegro.h>

#include <atomic>

// What ending_request holds besides 0 (go on) and a signal number.
enum { ENDING_CLOSE_BUTTON = -1 };

// Set when the game is asked to end: by the window's close button (on the library's
// event thread) or by SIGTERM, SIGINT or SIGHUP (in a signal handler), so it is a
// lock-free atomic and nothing else. Every wait of the game looks at it.
extern std::atomic<int> ending_request;

// True once the game has been asked to end; the screens and loops then return at once.
bool ending_requested();

// What the close button does. Tests call it, and ending_clear to undo it.
void ending_request_close();
void ending_clear();

// The exit code of a run that was asked to end: 0 after the close button, as after Esc
// on the title screen; 128 plus the signal's number after a signal, as shells expect.
int ending_exit_code();

// The first call of main: the game's handlers of SIGTERM, SIGINT and SIGHUP, and the
// watchdog that ends a shutdown which takes too long. The signals are held back until
// ending_install lets them in, so the handlers the library puts in place while it
// starts never run: a signal in that time is taken by the game's handler then.
void ending_hold_signals();

// Right after allegro_init: the close-button callback, before the window exists, and
// the handler of a broken X connection.
void ending_library_started();

// After the display is open: the game's signal handlers again in place of the
// library's, now let in, and the handler of X errors that ends the game with one line
// when another program destroys its window.
void ending_install();

// The one line on stderr when the process ends without its clean shutdown, which
// itself writes nothing: the first once a signal's shutdown has not finished in its
// grace time, the second at once when a request comes on top of an earlier one.
constexpr char ENDING_FORCED_LINE[] =
    "Pluffet: the shutdown did not finish in time; ending at once\n";
constexpr char ENDING_ASKED_TWICE_LINE[] = "Pluffet: asked again to end; ending at once\n";

// A file being written that must not outlive a sudden end (a lost display, a shutdown
// that does not finish in time): removed before the process goes. Null forgets it.
void ending_set_scratch_file(const char *path);

// The handler of a broken X connection: one line on stderr and exit code 1, at once,
// without a word more to the dead server. Public so a test can call it.
[[noreturn]] void ending_display_lost(const char *display_name);

// Shows `fmt` with allegro_message and ends the program with exit code 1; a signal
// while the box is up closes it, and the exit code is then the signal's.
[[noreturn]] void shell_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
