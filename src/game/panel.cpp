// panel.cpp -- PLACEHOLDER until the side panel lands
#include "game/panel.h"

void draw_side_panel(BITMAP *) {}
void draw_round_banner(BITMAP *, int) {}
