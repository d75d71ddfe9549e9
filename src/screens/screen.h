// screen.h -- what the loop knows of a screen: entered, ticked 60 times a second with the
// tick's commands, drawn when its picture changed, asked whether it is done, and left
#pragma once

#include <allegro.h>

#include "game/commands.h"

struct ScreenRow {
    const char *name;
    // Takes what the screen needs (pictures, music) and sets it going; its first
    // picture is drawn after it.
    void (*enter)();
    // One logic tick with the tick's commands; true when the picture changed. Mute,
    // full screen and a close request are the loop's, never a screen's.
    bool (*tick)(const TickCommands &commands);
    // Composes the 320x200 frame the loop presents. A screen that draws straight on
    // the display at its own size (the download, before the game's font is loaded)
    // sets draws_on_display and gets `screen`; the loop then presents nothing.
    void (*draw)(BITMAP *frame);
    bool draws_on_display;
    // 0 while the screen goes on; else its outcome, which the flow's table follows.
    int (*done)();
    // Gives back what enter took; also called when a close request ends the screen.
    void (*leave)();
};
