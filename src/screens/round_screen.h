// round_screen.h -- a round as a screen of the loop: set up as the session plans it,
// stepped once a tick, drawn from its state, done when the players leave it
#pragma once

#include "screens/screen.h"

enum { ROUND_OVER = 1 };
extern const ScreenRow round_screen;
