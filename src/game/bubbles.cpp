// bubbles.cpp -- PLACEHOLDER until the bubble module lands
#include "game/bubbles.h"

Bubble *bubble_list = nullptr;
Sprite *bubble_template = nullptr;
void bubbles_init() {}
Bubble *bubble_spawn(int, int, int) { return nullptr; }
void bubbles_update() {}
void bubbles_free_all() {}
