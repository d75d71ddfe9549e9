// sprite.cpp -- Sprites' looks, their strips and mirrored copies, and stepping poses
#include "sprite/sprite.h"

#include <algorithm>

#include "media/picture.h"

Sprite *sprite_create(int animation_count) {
    Sprite *sprite = new Sprite{};
    sprite->animation_count = animation_count;
    sprite->animations = new Animation *[animation_count];
    for (int i = 0; i < animation_count; i++) sprite->animations[i] = new Animation{};
    return sprite;
}

void sprite_destroy(Sprite *sprite) {
    if (!sprite) return;
    for (int i = sprite->animation_count - 1; i >= 0; i--) {
        Animation *a = sprite->animations[i];
        if (a->sheet && !sprite->sheets_borrowed) destroy_bitmap(a->sheet);
        if (a->mirrored_sheet) destroy_bitmap(a->mirrored_sheet);
        delete a;
    }
    delete[] sprite->animations;
    delete sprite;
}

// A copy of the sheet with every cell mirrored in its own place, so drawing a Sprite
// that faces left is one plain masked blit. A last cell cut short by the sheet's
// right edge is mirrored within the columns it has, so nothing outside is read.
static BITMAP *sprite_mirror_sheet(BITMAP *sheet, int frame_width) {
    if (!sheet || frame_width < 1) return nullptr;
    BITMAP *mirrored = picture_create(sheet->w, sheet->h);
    for (int y = 0; y < sheet->h; y++) {
        for (int x = 0; x < sheet->w; x++) {
            int cell_end = std::min((x / frame_width + 1) * frame_width, sheet->w);
            int source_x = cell_end - x % frame_width - 1;
            putpixel(mirrored, x, y, getpixel(sheet, source_x, y));
        }
    }
    return mirrored;
}

void sprite_setup_animation(Sprite *sprite, int slot, BITMAP *sheet, int frame_count,
                            int frame_width, int frame_height, int hot_x, int hot_y) {
    Animation *a = sprite->animations[slot];
    a->sheet = sheet;
    a->mirrored_sheet = sprite_mirror_sheet(sheet, frame_width);
    a->frame_count = frame_count;
    a->frame_width = frame_width;
    a->frame_height = frame_height;
    a->hot_x = hot_x;
    a->hot_y = hot_y;
}

void pose_set_slot(Pose *pose, int slot) {
    pose->current = slot;
    pose->frame = 0;
    pose->tick = 0;
}

void pose_advance(Pose *pose, int frame_count, int ticks_per_frame, int next) {
    if (++pose->tick < ticks_per_frame) return;
    pose->tick = 0;
    if (++pose->frame < frame_count) return;
    if (next == ANIMATION_HOLD) {
        pose->frame--; // the last frame stays; frame never reads frame_count between steps
        return;
    }
    pose_set_slot(pose, next);
}

void sprite_draw(const Sprite *look, const Pose *pose, BITMAP *dest) {
    if (!pose->visible || pose->current < 0 || pose->current >= look->animation_count) return;
    const Animation *a = look->animations[pose->current];
    BITMAP *source = pose->flipped ? a->mirrored_sheet : a->sheet;
    if (!source) return;
    masked_blit(source, dest, pose->frame * a->frame_width, 0, pose->x - a->hot_x,
                pose->y - a->hot_y, a->frame_width, a->frame_height);
}
