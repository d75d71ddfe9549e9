// ending.cpp -- how the program ends: fatal errors, close requests, signals, a lost display
#include "shell/ending.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <xalleg.h>

enum {
    EXIT_DISPLAY_LOST = 1,
    SIGNAL_EXIT_BASE = 128,
    // The clean shutdown after a signal takes a few frames at most, and about 0.6 s in
    // a sanitizer build whose leak check runs at exit; past this the process ends
    // without it, so no wait that missed the flag can keep it alive.
    SHUTDOWN_GRACE_MS = 2000,
    SCRATCH_PATH_SIZE = 4096,
};

static const int ending_signals[] = {SIGTERM, SIGINT, SIGHUP};

// The library's X errors handler that was in place before the game's, for every
// error that is not the loss of the game's window.
static XErrorHandler library_error_handler = nullptr;

std::atomic<int> ending_request{0};

// Copied in by the main thread, read by whichever thread ends the process; the flag
// goes up only once the name is whole.
static char scratch_path[SCRATCH_PATH_SIZE];
static std::atomic<bool> scratch_set{false};

// Posted by the first signal (sem_post is safe in a handler); the watchdog thread then
// gives the clean shutdown its grace time.
static sem_t watchdog_wake;

bool ending_requested() {
    return ending_request.load() != 0;
}

// The first request wins; a later one does not change the exit code.
static bool ending_set(int reason) {
    int none = 0;
    return ending_request.compare_exchange_strong(none, reason);
}

void ending_request_close() {
    ending_set(ENDING_CLOSE_BUTTON);
}

void ending_clear() {
    ending_request.store(0);
}

int ending_exit_code() {
    int reason = ending_request.load();
    return reason > 0 ? SIGNAL_EXIT_BASE + reason : 0;
}

void ending_set_scratch_file(const char *path) {
    scratch_set.store(false);
    if (!path || strlen(path) >= sizeof scratch_path) return;
    memcpy(scratch_path, path, strlen(path) + 1);
    scratch_set.store(true);
}

static void ending_write(const char *text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

// While the fatal message box is up: where the kernel lists the children of the thread
// that showed it. The library runs the box as a child process and waits for it; a
// process that ends meanwhile must take the box with it, or it stays on the screen.
static char message_children_path[64];
static std::atomic<bool> message_box_shown{false};

// Ends the message box's process, if one is up. Only open, read, kill and close:
// safe in a signal handler.
static void ending_close_message_box() {
    if (!message_box_shown.load()) return;
    int fd = open(message_children_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char list[256];
    ssize_t got = read(fd, list, sizeof list - 1);
    close(fd);
    pid_t child = 0;
    for (ssize_t i = 0; i < got; i++) {
        if (list[i] >= '0' && list[i] <= '9') {
            child = child * 10 + (list[i] - '0');
            continue;
        }
        if (child > 0) kill(child, SIGTERM);
        child = 0;
    }
    if (child > 0) kill(child, SIGTERM);
}

// Everything here is safe in a signal handler and touches neither the library nor X.
[[noreturn]] static void ending_now(int code) {
    if (scratch_set.load()) unlink(scratch_path);
    ending_close_message_box();
    _exit(code);
}

void ending_display_lost(const char *display_name) {
    ending_write("Pluffet: lost the connection to the display");
    if (display_name && *display_name) {
        ending_write(" ");
        ending_write(display_name);
    }
    ending_write("\n");
    ending_now(EXIT_DISPLAY_LOST);
}

// Xlib calls this on any thread that finds the connection broken. Returning would let
// Xlib call exit(), whose handlers shut the library down over the dead connection:
// that is where the crashes and hangs came from.
static int ending_on_io_error(Display *display) {
    ending_display_lost(display ? DisplayString(display) : nullptr);
}

static void ending_on_signal(int number) {
    if (ending_set(number)) {
        // The fatal message box waits for a player who may not be there: it goes at
        // once, and the game ends with the signal's code.
        ending_close_message_box();
        sem_post(&watchdog_wake);
        return;
    }
    // Asked twice: the player means it.
    ending_write(ENDING_ASKED_TWICE_LINE);
    ending_now(SIGNAL_EXIT_BASE + number);
}

static void ending_watchdog() {
    while (sem_wait(&watchdog_wake) != 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(SHUTDOWN_GRACE_MS));
    // A clean shutdown writes nothing, so this line is how a slow one shows.
    ending_write(ENDING_FORCED_LINE);
    ending_now(ending_exit_code());
}

// The library calls this on its event thread, so it only raises the flag.
static void ending_on_close_button() {
    ending_set(ENDING_CLOSE_BUTTON);
}
END_OF_STATIC_FUNCTION(ending_on_close_button)

// The game's own handlers of SIGTERM, SIGINT and SIGHUP; the library puts its own in
// place while it starts, which end the game by SIGABRT.
static void ending_set_signal_handlers() {
    struct sigaction action = {};
    action.sa_handler = ending_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : ending_signals) sigaction(number, &action, nullptr);
}

static void ending_signals_blocked(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    for (int number : ending_signals) sigaddset(&set, number);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void ending_hold_signals() {
    static bool started = false;
    if (!started) {
        started = true;
        sem_init(&watchdog_wake, 0, 0);
        // Started while the signals are held, like every thread the library starts
        // after it: a signal is then taken by the main thread, once it lets them in.
        ending_signals_blocked(true);
        std::thread(ending_watchdog).detach();
    }
    ending_signals_blocked(true);
    ending_set_signal_handlers();
}

// Another program destroying the window makes every later request on it fail with
// BadWindow or BadDrawable: the window is gone for good, and the game with it.
static int ending_on_x_error(Display *display, XErrorEvent *error) {
    bool ours = _xwin.window != None && error->resourceid == _xwin.window;
    if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        ending_write("Pluffet: the game's window was destroyed on the display ");
        ending_write(DisplayString(display));
        ending_write("\n");
        ending_now(EXIT_DISPLAY_LOST);
    }
    return library_error_handler ? library_error_handler(display, error) : 0;
}

void ending_library_started() {
    // Set before the window exists, so a close request that comes the instant it
    // appears is not lost.
    LOCK_VARIABLE(ending_request);
    LOCK_FUNCTION(ending_on_close_button);
    set_close_button_callback(ending_on_close_button);
    XSetIOErrorHandler(ending_on_io_error);
    // A display that goes away while a request is being written would otherwise end the
    // game on the spot, silently, by SIGPIPE. Ignored, the write fails instead and Xlib
    // calls ending_on_io_error, which says so and exits with the lost display's code.
    signal(SIGPIPE, SIG_IGN);
}

void ending_install() {
    ending_library_started();
    XErrorHandler previous = XSetErrorHandler(ending_on_x_error);
    if (previous != ending_on_x_error) library_error_handler = previous;
    // The library's start-up has replaced the game's handlers; from here on they stay.
    ending_hold_signals();
    ending_signals_blocked(false);
}

void shell_fatal(const char *fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    snprintf(message_children_path, sizeof message_children_path, "/proc/%d/task/%ld/children",
             (int)getpid(), (long)syscall(SYS_gettid));
    message_box_shown.store(true);
    // The box may come before the game's start-up has let its signals in; a signal
    // while it is up must reach the game's handler, which closes it.
    ending_hold_signals();
    ending_signals_blocked(false);
    if (!ending_requested()) allegro_message("%s", text);
    message_box_shown.store(false);
    // Shut the library's threads down before the process's own exit handlers run.
    allegro_exit();
    exit(ending_request.load() > 0 ? ending_exit_code() : 1);
}
