// desktop.h -- how the desktop knows the game's window: its class and its icons
#pragma once

// Names the window's class "pluffet"/"Pluffet", so a dock matches it to the desktop
// entry (StartupWMClass=Pluffet), and gives the library the XPM picture it sets as the
// window's icon. Called before allegro_init: the library takes both when it makes the
// window. The picture is kept for desktop_publish_icon.
void desktop_prepare_window(const char *const *icon_xpm);

// Writes the icon picture, at 1x, 2x and 4x, into the window's _NET_WM_ICON property,
// where current docks and task bars look for it. Called once the display is open;
// without an X window (no display, tests) it does nothing.
void desktop_publish_icon();

// Asks the X server about the game's window, at most a few times a second, so a window
// another program destroyed is noticed while the game waits for a key: the answer is an
// X error, and the game's handler ends it with one line. Without an X window it does
// nothing.
void desktop_check_window();
