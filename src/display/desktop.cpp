// desktop.cpp -- how the desktop knows the game's window: its class and its icons
#include "display/desktop.h"

#include <allegro.h>
// After allegro.h: the library's X11 driver state (_xwin) and its lock.
#include <xalleg.h>
#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

static const char WINDOW_NAME[] = "pluffet";
static const char WINDOW_CLASS[] = "Pluffet";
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

void desktop_publish_icon() {
    Display *dpy = _xwin.display;
    Window win = _xwin.wm_window ? _xwin.wm_window : _xwin.window;
    if (!dpy || !win || !window_icon) return;
    std::vector<unsigned long> data =
        icon_data(window_icon, ICON_SCALES, sizeof ICON_SCALES / sizeof *ICON_SCALES);
    if (data.empty()) return;
    // The library's event thread talks to the same connection.
    XLOCK();
    Atom net_wm_icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    // Format 32 properties are handed over as longs, whatever their width.
    XChangeProperty(dpy, win, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char *)data.data(), (int)data.size());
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
