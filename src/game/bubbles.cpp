// bubbles.cpp -- blown bubbles: shot sideways, drift to the ceiling line, blink and pop
#include "game/bubbles.h"

#include <cstring>

#include "game/player.h"
#include "game/round_state.h"
#include "sprite/sheets.h"

// A Bubble's life in ticks.
enum {
    SHOT_END_AGE = 35, // sideways travel for ages 1 to 34
    BLINK_START_AGE = 361,
    BLINK_END_AGE = 419,
    POP_AGE = 420,
};

enum {
    SHOT_SPEED = 2,    // pixels a tick
    CEILING_Y = 32,    // the line bubbles hover on
    DRIFT_DOWN = 2,    // pushed down from above the ceiling line
    BLINK_PERIOD = 10, // shown for the first half of each period
    BLINK_SHOWN = 5,
    BLINK_VISIBLE = 1,
};

bool bubbles_spawn(RoundState *r, int x, int y, int direction) {
    if (r->bubble_count >= ROUND_BUBBLES_MAX) return false;
    Bubble &b = r->bubbles[r->bubble_count++];
    b = Bubble{};
    b.direction = direction;
    b.pose.x = x;
    b.pose.y = y;
    b.pose.visible = -1;
    pose_set_slot(&b.pose, SLOT_GROW);
    return true;
}

// Every second tick: down toward the ceiling line from above it, else up one pixel,
// so a hovering bubble bobs 34, 33, 32, 34, ...
static void bubble_drift(Bubble *bubble) {
    if (bubble->age % 2 != 0) return;
    Pose *s = &bubble->pose;
    if (s->y <= CEILING_Y)
        s->y += DRIFT_DOWN;
    else
        s->y -= 1;
}

// One tick for one Bubble; false once it has expired and must leave the round.
static bool bubble_age(Bubble *bubble) {
    Pose *s = &bubble->pose;
    bubble->age++;
    if (bubble->age < SHOT_END_AGE) {
        if (bubble->direction == DIR_LEFT) s->x -= SHOT_SPEED;
        if (bubble->direction == DIR_RIGHT) s->x += SHOT_SPEED;
        return true;
    }
    bubble_drift(bubble);
    if (bubble->age >= BLINK_START_AGE && bubble->age <= BLINK_END_AGE) {
        s->visible = bubble->age % BLINK_PERIOD < BLINK_SHOWN ? BLINK_VISIBLE : 0;
    } else if (bubble->age == POP_AGE) {
        s->visible = -1;
        pose_set_slot(s, SLOT_POP);
    } else if (bubble->age == BUBBLE_GONE_AGE) {
        return false;
    }
    return true;
}

void bubbles_update(RoundState *r) {
    int kept = 0;
    for (int i = 0; i < r->bubble_count; i++)
        if (bubble_age(&r->bubbles[i])) r->bubbles[kept++] = r->bubbles[i];
    // The slots left free are zero, so equal rounds are equal byte for byte.
    std::memset(&r->bubbles[kept], 0, sizeof(Bubble) * (r->bubble_count - kept));
    r->bubble_count = kept;
}
