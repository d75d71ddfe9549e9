// panel.h -- the side panel, the item and the round banner
#pragma once

#include <allegro.h>

// The top score the side panel and the credits screen show; nothing scores, so it never
// changes. A macro, so the credits screen's fixed texts can hold it as text too.
#define PANEL_TOP_SCORE 20000
#define PANEL_TEXT_OF(number) #number
#define PANEL_NUMBER_TEXT(number) PANEL_TEXT_OF(number)

// The panel with each player's spare lives as `lives` (PlayerState::lives) gives them.
void draw_side_panel(BITMAP *bitmap, const int lives[2]);
void draw_round_banner(BITMAP *bitmap, int round_number);
