// desktop.cpp -- how the desktop knows the game's window: its class, icons, owner and
// its full-screen state
#include "display/desktop.h"

#include <allegro.h>
// After allegro.h: the library's X11 driver state (_xwin) and its lock.
#include <xalleg.h>
// The library's own release of a key, as its keyboard driver makes it.
#include <allegro/internal/aintern.h>
#include <X11/Xatom.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

static const char WINDOW_NAME[] = "pluffet";
static const char WINDOW_CLASS[] = "Pluffet";
static const char WINDOW_TITLE[] = "Pluffet";
static const int ICON_SCALES[] = {1, 2, 4};

// The library's X11 driver gives the window this XPM picture as its icon.
extern "C" void *allegro_icon;

static const char *const *window_icon = nullptr;

void desktop_prepare_window(const char *const *icon_xpm) {
    window_icon = icon_xpm;
    allegro_icon = const_cast<char **>(icon_xpm);
    xwin_set_window_name(WINDOW_NAME, WINDOW_CLASS);
}

// The _NET_WM_ICON data of an XPM picture of one character a pixel ("c #RRGGBB" or
// "c None" colours), enlarged by each of `scales`: for each size, the width, the
// height, then one ARGB value a pixel, row by row. Empty when the picture is not of
// that kind.
static std::vector<unsigned long> icon_data(const char *const *xpm, const int *scales, int count) {
    int w, h, colours, chars;
    if (!xpm || sscanf(xpm[0], "%d %d %d %d", &w, &h, &colours, &chars) != 4 || chars != 1 ||
        w < 1 || h < 1 || colours < 1)
        return {};
    std::map<char, unsigned long> argb;
    for (int i = 1; i <= colours; i++) {
        const char *line = xpm[i];
        unsigned rgb;
        if (strcmp(line + 1, " c None") == 0)
            argb[line[0]] = 0; // fully transparent
        else if (sscanf(line + 1, " c #%6x", &rgb) == 1)
            argb[line[0]] = 0xff000000ul | rgb;
        else
            return {};
    }
    for (int y = 0; y < h; y++)
        if ((int)strlen(xpm[1 + colours + y]) != w) return {};

    std::vector<unsigned long> data;
    for (int s = 0; s < count; s++) {
        int k = scales[s];
        data.push_back((unsigned long)(w * k));
        data.push_back((unsigned long)(h * k));
        for (int y = 0; y < h * k; y++) {
            const char *row = xpm[1 + colours + y / k];
            for (int x = 0; x < w * k; x++) {
                auto c = argb.find(row[x / k]);
                if (c == argb.end()) return {};
                data.push_back(c->second);
            }
        }
    }
    return data;
}

// The window the window manager sees: the library's outer window when it has one.
static Window managed_window() {
    return _xwin.wm_window ? _xwin.wm_window : _xwin.window;
}

static void publish_icon(Display *dpy, Window win) {
    if (!window_icon) return;
    std::vector<unsigned long> data =
        icon_data(window_icon, ICON_SCALES, sizeof ICON_SCALES / sizeof *ICON_SCALES);
    if (data.empty()) return;
    Atom net_wm_icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    // Format 32 properties are handed over as longs, whatever their width.
    XChangeProperty(dpy, win, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char *)data.data(), (int)data.size());
}

// The process and machine behind the window, so a window manager can end a game that
// no longer answers, and the title in UTF-8, which current desktops read first.
static void publish_owner(Display *dpy, Window win) {
    unsigned long pid = (unsigned long)getpid();
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (const unsigned char *)&pid, 1);
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        char *names[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(names, 1, &machine)) {
            XSetWMClientMachine(dpy, win, &machine);
            XFree(machine.value);
        }
    }
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False),
                    XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    (const unsigned char *)WINDOW_TITLE, (int)strlen(WINDOW_TITLE));
}

void desktop_publish_window() {
    Display *dpy = _xwin.display;
    Window win = managed_window();
    if (!dpy || !win) return;
    // The library's event thread talks to the same connection.
    XLOCK();
    publish_icon(dpy, win);
    publish_owner(dpy, win);
    XFlush(dpy);
    XUNLOCK();
}

// One window property of `type` read as 32-bit values; empty when it is not there.
static std::vector<unsigned long> read_property(Display *dpy, Window win, const char *name,
                                                Atom type) {
    Atom actual;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(dpy, win, XInternAtom(dpy, name, False), 0, 1024, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && actual == type && format == 32) {
        const unsigned long *longs = (const unsigned long *)data;
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

static bool check_failed = false;

static int note_check_error(Display *, XErrorEvent *) {
    check_failed = true;
    return 0;
}

// A window manager that keeps to the EWMH names its check window on the root window and
// on that window itself (a name left behind by one that has gone fails the second
// test), and lists the full-screen state among what it supports.
static bool manager_does_fullscreen(Display *dpy) {
    Window root = DefaultRootWindow(dpy);
    std::vector<unsigned long> check =
        read_property(dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1) return false;
    // A check window that has gone raises an X error, which Xlib's own handler would
    // answer by ending the program: it is caught here and reads as no manager.
    XSync(dpy, False);
    check_failed = false;
    XErrorHandler before = XSetErrorHandler(note_check_error);
    std::vector<unsigned long> self =
        read_property(dpy, (Window)check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    XSync(dpy, False);
    XSetErrorHandler(before);
    if (check_failed) return false;
    if (self.size() != 1 || self[0] != check[0]) return false;
    Atom wanted = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    for (unsigned long atom : read_property(dpy, root, "_NET_SUPPORTED", XA_ATOM))
        if (atom == wanted) return true;
    return false;
}

enum { NET_WM_STATE_REMOVE = 0, NET_WM_STATE_ADD = 1, NET_WM_SOURCE_APPLICATION = 1 };

bool desktop_manager_answers() {
    Display *dpy = _xwin.display;
    if (!dpy) return false;
    XLOCK();
    bool answers = manager_does_fullscreen(dpy);
    XUNLOCK();
    return answers;
}

void desktop_request_fullscreen(bool on) {
    Display *dpy = _xwin.display;
    Window win = managed_window();
    if (!dpy || !win) return;
    // As the EWMH asks: a client message to the root window, where the manager listens,
    // naming the window and the state.
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = win;
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? NET_WM_STATE_ADD : NET_WM_STATE_REMOVE;
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = NET_WM_SOURCE_APPLICATION;
    XLOCK();
    event.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    event.xclient.data.l[1] = (long)XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(dpy);
    XUNLOCK();
}

enum { WINDOW_CHECK_MS = 250 };

void desktop_check_window() {
    Display *dpy = _xwin.display;
    Window win = _xwin.window;
    if (!dpy || !win) return;
    static std::chrono::steady_clock::time_point last;
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(WINDOW_CHECK_MS)) return;
    last = now;
    XWindowAttributes attributes;
    XLOCK();
    XGetWindowAttributes(dpy, win, &attributes);
    XUNLOCK();
}

void desktop_flush() {
    Display *dpy = _xwin.display;
    if (!dpy) return;
    XLOCK();
    XFlush(dpy);
    XUNLOCK();
}

void desktop_release_keys_let_go(const int *scancodes, int count) {
    Display *dpy = _xwin.display;
    if (!dpy || !_xwin.window) return;
    bool held = false;
    for (int i = 0; i < count; i++) held = held || (scancodes[i] > 0 && key[scancodes[i]]);
    if (!held) return;
    // Under the driver's lock, as its event thread hands out presses and releases.
    XLOCK();
    char down[32];
    XQueryKeymap(dpy, down);
    bool any_down = false;
    for (char byte : down) any_down = any_down || byte != 0;
    if (!any_down)
        for (int i = 0; i < count; i++)
            if (scancodes[i] > 0 && key[scancodes[i]]) _handle_key_release(scancodes[i]);
    XUNLOCK();
}
