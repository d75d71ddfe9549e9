// bubbles.h -- blown bubbles: shot, drift, blink and pop on a fixed schedule
#pragma once

struct Sprite;

struct Bubble {
    Sprite *sprite; // own clone of bubble_template, registered while the Bubble lives
    int direction;  // 1 left, 2 right, anything else: no sideways travel
    int age;        // ticks lived
    Bubble *next;
};

extern Bubble *bubble_list;     // newest first
extern Sprite *bubble_template; // slot 0 grow, slot 1 pop; never registered

void bubbles_init();
Bubble *bubbles_spawn(int x, int y, int direction);
void bubbles_update();
void bubbles_free_all();
