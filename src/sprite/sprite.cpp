// sprite.cpp -- animated Sprites, their strips, mirrored copies and the sprite list
#include "sprite/sprite.h"

#include <algorithm>

#include "display/picture.h"

Sprite *sprite_list = nullptr;

Sprite *sprite_create(int animation_count) {
    Sprite *sprite = new Sprite{};
    sprite->animation_count = animation_count;
    sprite->animations = new Animation *[animation_count];
    for (int i = 0; i < animation_count; i++) sprite->animations[i] = new Animation{};
    return sprite;
}

Sprite *sprite_clone(const Sprite *source) {
    Sprite *clone = sprite_create(source->animation_count);
    for (int i = 0; i < source->animation_count; i++)
        *clone->animations[i] = *source->animations[i];
    clone->is_clone = -1;
    return clone;
}

void sprite_register(Sprite *sprite) {
    sprite->visible = -1;
    sprite->next = sprite_list;
    sprite_list = sprite;
}

// Takes the Sprite out of the list; false when it was never in it.
static bool sprite_unlink(Sprite *sprite) {
    for (Sprite **link = &sprite_list; *link; link = &(*link)->next) {
        if (*link == sprite) {
            *link = sprite->next;
            return true;
        }
    }
    return false;
}

void sprite_destroy(Sprite *sprite) {
    // Only listed Sprites are ever destroyed; anything else may still be in use.
    if (!sprite_unlink(sprite)) return;
    for (int i = sprite->animation_count - 1; i >= 0; i--) {
        Animation *a = sprite->animations[i];
        if (!sprite->is_clone) {
            if (a->sheet && !sprite->sheets_borrowed) destroy_bitmap(a->sheet);
            if (a->mirrored_sheet) destroy_bitmap(a->mirrored_sheet);
        }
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
    a->frame = 0;
    a->frame_width = frame_width;
    a->frame_height = frame_height;
    a->tick = 0;
    a->ticks_per_frame = TICKS_PER_FRAME_DEFAULT;
    a->next_animation = slot;
    a->hot_x = hot_x;
    a->hot_y = hot_y;
}

void sprite_set_position(Sprite *sprite, int x, int y) {
    sprite->x = x;
    sprite->y = y;
}

void sprite_set_animation(Sprite *sprite, int slot) {
    sprite->current = slot;
    sprite->animations[slot]->frame = 0;
    sprite->animations[slot]->tick = 0;
}

void sprite_step(Sprite *sprite) {
    Animation *a = sprite->animations[sprite->current];
    if (++a->tick < a->ticks_per_frame) return;
    a->tick = 0;
    if (++a->frame < a->frame_count) return;
    if (a->next_animation == ANIMATION_HOLD) {
        a->frame--; // the last frame stays; frame never reads frame_count between steps
        return;
    }
    sprite_set_animation(sprite, a->next_animation);
}

void sprite_list_step() {
    for (Sprite *s = sprite_list; s; s = s->next)
        if (s->visible) sprite_step(s);
}

// Head first, so each Sprite covers those registered after it.
void sprite_list_draw(BITMAP *dest) {
    for (Sprite *s = sprite_list; s; s = s->next) {
        if (!s->visible) continue;
        const Animation *a = s->animations[s->current];
        BITMAP *source = s->flipped ? a->mirrored_sheet : a->sheet;
        if (!source) continue;
        masked_blit(source, dest, a->frame * a->frame_width, 0, s->x - a->hot_x, s->y - a->hot_y,
                    a->frame_width, a->frame_height);
    }
}
