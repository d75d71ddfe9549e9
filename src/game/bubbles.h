// bubbles.h -- blown bubbles: shot, drift, blink and pop on a fixed schedule
#pragma once

#include "sprite/sprite.h"

struct RoundState;

struct Bubble {
    int direction; // 1 left, 2 right, anything else: no sideways travel
    int age;       // ticks lived
    Pose pose;     // on the bubble look: slot 0 grow, slot 1 pop
};

// A Bubble's life in ticks: it leaves the round when it reaches BUBBLE_GONE_AGE.
enum { BUBBLE_GONE_AGE = 450 };

// A new Bubble in the round, newest last in the state's array; false, and nothing
// spawned, when the array is full.
bool bubbles_spawn(RoundState *round, int x, int y, int direction);

// One tick for every Bubble of the round; expired ones leave, the order of the rest kept.
void bubbles_update(RoundState *round);
