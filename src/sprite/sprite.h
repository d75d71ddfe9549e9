// sprite.h -- animated Sprites, their Animation strips and the sprite list
#pragma once

#include <allegro.h>

// One strip of equally sized frames side by side in the top row of a sheet.
struct Animation {
    BITMAP *sheet;
    BITMAP *mirrored_sheet; // every cell mirrored left-right in its own place
    int frame_count;
    int frame;
    int frame_width;
    int frame_height;
    int tick;            // ticks spent on the frame shown
    int ticks_per_frame; // 15 unless the sheet table says otherwise
    int next_animation;  // own slot loops, another slot chains, -1 holds the last frame
    int hot_x;
    int hot_y;
};

struct Sprite {
    int x, y;    // anchor, back-buffer pixels
    int flipped; // non-zero draws the mirrored frames (facing left)
    int visible; // 0 leaves the Sprite out of list stepping and drawing
    int current; // slot of the current Animation
    int animation_count;
    Animation **animations;
    int is_clone; // non-zero: shares its bitmaps with the Sprite it was cloned from
    // Non-zero: the sheets belong to someone else (a character's slots are cut from its
    // PlayerSheets), so sprite_destroy frees only the mirrors the Sprite made itself.
    int sheets_borrowed;
    Sprite *next; // sprite list link
};

enum { TICKS_PER_FRAME_DEFAULT = 15, ANIMATION_HOLD = -1 };

// Head of the sprite list: the Sprite registered last, drawn first (so beneath).
extern Sprite *sprite_list;

Sprite *sprite_create(int animation_count);
Sprite *sprite_clone(const Sprite *source);
void sprite_register(Sprite *sprite);
void sprite_destroy(Sprite *sprite);
void sprite_setup_animation(Sprite *sprite, int slot, BITMAP *sheet, int frame_count,
                            int frame_width, int frame_height, int hot_x, int hot_y);
void sprite_set_position(Sprite *sprite, int x, int y);
void sprite_set_animation(Sprite *sprite, int slot);
void sprite_step(Sprite *sprite);
void sprite_list_step();
void sprite_list_draw(BITMAP *dest);
