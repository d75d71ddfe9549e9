// desktop.h -- how the desktop knows the game's window: its class, icons, owner and
// its full-screen state
#pragma once

// Names the window's class "pluffet"/"Pluffet", so a dock matches it to the desktop
// entry (StartupWMClass=Pluffet), and gives the library the XPM picture it sets as the
// window's icon. Called before allegro_init: the library takes both when it makes the
// window. The picture is kept for desktop_publish_icon.
void desktop_prepare_window(const char *const *icon_xpm);

// Writes what docks and window managers read besides the class: the icon picture at
// 1x, 2x and 4x in _NET_WM_ICON, the process in _NET_WM_PID and WM_CLIENT_MACHINE, and
// the title in _NET_WM_NAME. Called each time a display opens; without an X window (no
// display, tests) it does nothing.
void desktop_publish_window();

// Whether a window manager that knows the EWMH full-screen state runs. Not under a bare
// X server, nor without a display: full screen is then the library's own mode.
bool desktop_manager_answers();

// Asks the window manager to show the game's own window in its full-screen state, or
// to take it out of it; nothing without a window.
void desktop_request_fullscreen(bool on);

// Asks the X server about the game's window, at most a few times a second, so a window
// another program destroyed is noticed while the game waits for a key: the answer is an
// X error, and the game's handler ends it with one line. Without an X window it does
// nothing.
void desktop_check_window();

// Hands what was drawn on the screen to the X server at once. The library's X11 driver
// otherwise leaves it in the connection's buffer until its own thread flushes it, on a
// 10 ms rhythm of its own, so frames drawn 16.7 ms apart would reach the window 10 or
// 20 ms apart. Without an X window it does nothing.
void desktop_flush();

// Releases in the library's key array those of the given keys it holds while the X
// server reports no key down at all: a release the window never got (the press came
// while another window had the focus, the focus moved during a switch) would otherwise
// hold the key for good, so its next press would be no press. While any key is down
// the array is left alone, as a key held there may be one of them. Without an X window
// it does nothing.
void desktop_release_keys_let_go(const int *scancodes, int count);
