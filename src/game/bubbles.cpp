// bubbles.cpp -- blown bubbles: shot sideways, drift to the ceiling line, blink and pop
#include "game/bubbles.h"

#include "game/player.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"

// A Bubble's life in ticks.
enum {
    SHOT_END_AGE = 35, // sideways travel for ages 1 to 34
    BLINK_START_AGE = 361,
    BLINK_END_AGE = 419,
    POP_AGE = 420,
    GONE_AGE = 450,
};

enum {
    SHOT_SPEED = 2,    // pixels a tick
    CEILING_Y = 32,    // the line bubbles hover on
    DRIFT_DOWN = 2,    // pushed down from above the ceiling line
    BLINK_PERIOD = 10, // shown for the first half of each period
    BLINK_SHOWN = 5,
    BLINK_VISIBLE = 1,
};

Bubble *bubble_list = nullptr;
Sprite *bubble_template = nullptr;

void bubbles_init() {
    bubble_template = sprite_create(BUBBLE_SLOTS);
    sheets_setup_sprite(bubble_template, SHEET_BUBBLE, 0);
}

Bubble *bubbles_spawn(int x, int y, int direction) {
    Bubble *bubble = new Bubble;
    bubble->sprite = sprite_clone(bubble_template);
    sprite_set_position(bubble->sprite, x, y);
    bubble->direction = direction;
    bubble->age = 0;
    bubble->next = bubble_list;
    bubble_list = bubble;
    sprite_register(bubble->sprite);
    return bubble;
}

// Every second tick: down toward the ceiling line from above it, else up one pixel,
// so a hovering bubble bobs 34, 33, 32, 34, ...
static void bubble_drift(Bubble *bubble) {
    if (bubble->age % 2 != 0) return;
    Sprite *s = bubble->sprite;
    if (s->y <= CEILING_Y)
        s->y += DRIFT_DOWN;
    else
        s->y -= 1;
}

// One tick for one Bubble; false once it has expired and must leave the list.
static bool bubble_age(Bubble *bubble) {
    Sprite *s = bubble->sprite;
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
        sprite_set_animation(s, SLOT_POP);
    } else if (bubble->age == GONE_AGE) {
        return false;
    }
    return true;
}

void bubbles_update() {
    Bubble **link = &bubble_list;
    while (Bubble *bubble = *link) {
        if (bubble_age(bubble)) {
            link = &bubble->next;
            continue;
        }
        *link = bubble->next;
        sprite_destroy(bubble->sprite);
        delete bubble;
    }
}

void bubbles_free_all() {
    Bubble *bubble = bubble_list;
    while (bubble) {
        Bubble *next = bubble->next;
        sprite_destroy(bubble->sprite);
        delete bubble;
        bubble = next;
    }
    bubble_list = nullptr;
}
