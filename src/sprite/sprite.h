// sprite.h -- a Sprite's look (its Animation strips) and the Pose it is drawn at
#pragma once

#include <allegro.h>

// One strip of equally sized frames side by side in the top row of a sheet.
struct Animation {
    BITMAP *sheet;
    BITMAP *mirrored_sheet; // every cell mirrored left-right in its own place
    int frame_count;
    int frame_width;
    int frame_height;
    int hot_x;
    int hot_y;
};

// What a Sprite looks like: its strips, one per slot. Where it stands and how far its
// strip has got is a Pose, kept by whoever shows the Sprite.
struct Sprite {
    int animation_count;
    Animation **animations;
    // Non-zero: the sheets belong to someone else (a character's slots are cut from its
    // PlayerSheets), so sprite_destroy frees only the mirrors the Sprite made itself.
    int sheets_borrowed;
};

// Where a Sprite stands and which frame of which strip it shows. Plain ints, so a
// round's state holding poses can be copied and compared byte for byte.
struct Pose {
    int x, y;    // anchor, back-buffer pixels
    int flipped; // non-zero draws the mirrored frames (facing left)
    int visible; // 0 leaves the pose out of stepping and drawing
    int current; // slot of the current strip
    int frame;   // frame of the current strip
    int tick;    // ticks spent on that frame
};

enum { ANIMATION_HOLD = -1 }; // a strip's next slot that keeps its last frame

Sprite *sprite_create(int animation_count);
void sprite_destroy(Sprite *sprite);
void sprite_setup_animation(Sprite *sprite, int slot, BITMAP *sheet, int frame_count,
                            int frame_width, int frame_height, int hot_x, int hot_y);

// Moves the pose to a slot's first frame. Only the current strip's frame and tick are
// ever seen, so a pose keeps one of each.
void pose_set_slot(Pose *pose, int slot);

// One tick of a strip `ticks_per_frame` ticks a frame, `frame_count` frames long, that
// hands over to slot `next` at its end (its own slot loops, ANIMATION_HOLD keeps the
// last frame). The sheet table (sprite/sheets.h) gives the three for each slot.
void pose_advance(Pose *pose, int frame_count, int ticks_per_frame, int next);

// Draws the pose's frame of the look, its anchor at the pose's place; nothing when the
// pose is hidden or its strip has no sheet.
void sprite_draw(const Sprite *look, const Pose *pose, BITMAP *dest);
