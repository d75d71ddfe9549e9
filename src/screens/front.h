// front.h -- splash images, the title screen and the credits screen
#pragma once

#include <allegro.h>

void show_splash_screens();
bool title_screen();  // false after Esc
int credits_screen(); // 1 or 2

// The composed pictures, so tests can check them without waiting on keys.
void title_compose(BITMAP *buffer, BITMAP *picture); // picture may be null
void credits_compose(BITMAP *buffer);
