// sprite.cpp -- PLACEHOLDER until the sprite module lands
#include "sprite/sprite.h"

#include <cstdlib>

Sprite *sprite_list = nullptr;
Sprite *sprite_create(int n) {
    Sprite *s = (Sprite *)calloc(1, sizeof(Sprite));
    s->animation_count = n;
    s->animations = (Animation **)calloc(n, sizeof(Animation *));
    for (int i = 0; i < n; i++) s->animations[i] = (Animation *)calloc(1, sizeof(Animation));
    return s;
}
Sprite *sprite_clone(const Sprite *src) { return sprite_create(src->animation_count); }
void sprite_register(Sprite *s) {
    s->visible = -1;
    s->next = sprite_list;
    sprite_list = s;
}
void sprite_destroy(Sprite *) {}
void sprite_setup_animation(Sprite *s, int slot, BITMAP *sheet, int fc, int fw, int fh, int hx,
                            int hy) {
    Animation *a = s->animations[slot];
    a->sheet = sheet;
    a->frame_count = fc;
    a->frame_width = fw;
    a->frame_height = fh;
    a->hot_x = hx;
    a->hot_y = hy;
    a->ticks_per_frame = 15;
    a->next_animation = slot;
}
void sprite_set_position(Sprite *s, int x, int y) {
    s->x = x;
    s->y = y;
}
void sprite_set_animation(Sprite *s, int slot) { s->current = slot; }
void sprite_step(Sprite *) {}
void sprite_list_step() {}
void sprite_list_draw(BITMAP *) {}
