// first_picture.cpp -- how long a program takes from its start to its first picture
//
// Usage: first_picture SECONDS PROGRAM [ARGS...], on the display DISPLAY names, which
// should have no other client's window. Starts the program, then every 0.5 ms looks for a
// window of it on the screen (a mapped child of the root) and grabs it; the first grab
// with a pixel that is not black is the first picture. Prints "<milliseconds>" from just
// before the start, ends the program (SIGTERM) and waits for it; exit 1, printing nothing,
// when no picture came within SECONDS. Used by tools/first-picture.py.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

enum { POLL_US = 500 };

static bool shows_something(Display *display, Window window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return false;
    XImage *image =
        XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!image) return false;
    bool lit = false;
    for (int y = 0; y < image->height && !lit; y += 2)
        for (int x = 0; x < image->width && !lit; x += 2)
            lit = (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return lit;
}

static bool any_window_shows(Display *display) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; i++) found = shows_something(display, children[i]);
    if (children) XFree(children);
    return found;
}

static int ignore_errors(Display *, XErrorEvent *) {
    return 0; // a window that went away between the look and the grab
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: first_picture SECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "first_picture: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const double seconds = atof(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double ms = -1;
    for (;;) {
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (now > seconds * 1000) break;
        if (any_window_shows(display)) {
            ms = now;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(POLL_US));
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
    if (ms < 0) return 1;
    printf("%.1f\n", ms);
    return 0;
}
