// display.h -- opening the display and putting each 320x200 frame on it
#pragma once

#include <allegro.h>

#include <atomic>

#include "shell/settings.h"

// display_mode: bit 0 scales into the presentation rectangle, bit 1 enlarges first.
enum {
    DISPLAY_PLAIN = 0,
    DISPLAY_STRETCHED = 1,
    DISPLAY_2XSAI = 2,
    DISPLAY_2XSAI_STRETCHED = 3,
};

enum { LOGICAL_W = 320, LOGICAL_H = 200 };

extern int display_mode;
extern int present_x, present_y, present_w, present_h;
extern BITMAP *xsai_buffer; // 640x400, only in the 2xSaI modes

// Opens the display at 32-bit colour and fixes the mode and rectangle; they change
// again only when the players switch to full screen and back. A display that cannot
// be opened ends the program with a message and exit code 1; `asked_in` names where
// the size came from (the settings file), for that message.
void display_setup(int width, int height, int flags, const char *asked_in);

// The mode, rectangle and buffer for a requested size, given the size of the screen
// actually opened. Called by display_setup; tests call it without a display.
void display_configure(int width, int height, int flags, int screen_w, int screen_h);

// Shows a 320x200 32-bit frame on `screen` in the chosen mode: present_prepare, then
// present_show.
void present(BITMAP *frame);

// The frame made ready to show: copied as the frame on screen and, in the 2xSaI modes,
// enlarged. False when there is no display or no frame.
bool present_prepare(BITMAP *frame);

// Puts the frame last prepared on the screen, scaled as the mode says.
void present_show();

// Destroys the 2xSaI buffer and the copy of the frame on screen.
void display_release();

// Switches between the window at the size settings.ini gives and full screen at the
// desktop's own size, and shows the frame that was on screen again at once. When the
// library cannot make the switch, the display stays as it was and one line says why.
void display_toggle_fullscreen();

// The display as the menu's options change it: with `resize`, the window's size
// (width x height) and the flags; without, the flags alone (Super2xSaI, say) for the
// screen as it is. A window takes its new size at once; full screen keeps the
// desktop's and takes the size on its way back. A size the library refuses leaves
// the window as it was, with one line on stderr.
void display_change(int width, int height, int flags, bool resize);

// True while the display is full screen.
bool display_is_fullscreen();

// When the window last got the keyboard's focus back (hooks.now_ms), -1 before it ever
// did: the library then reports the keys still held as pressed anew.
extern std::atomic<long long> display_focus_back_ms;

// Switches made so far, so a screen that draws straight onto `screen` can tell that
// it must draw again.
extern unsigned display_switch_count;
