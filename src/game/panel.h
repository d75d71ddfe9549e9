// panel.h -- the side panel, the item and the round banner
#pragma once

#include <allegro.h>

void draw_side_panel(BITMAP *bitmap);
void draw_round_banner(BITMAP *bitmap, int round_number);
