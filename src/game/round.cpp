// round.cpp -- PLACEHOLDER: a round that shows a black field until Esc
#include "game/round.h"

#include "display/display.h"
#include "game/level.h"

void round_begin(Round *r, int n) {
    r->number = n;
    r->state = PLAY;
    r->back_buffer = create_bitmap(LOGICAL_W, LOGICAL_H);
}
void round_step(Round *r) {
    if (key[KEY_ESC]) r->state = LEAVE;
}
void round_compose(Round *r) { clear_bitmap(r->back_buffer); }
void round_end(Round *r) { destroy_bitmap(r->back_buffer); }
void play_round(int n) {
    Round r = {};
    round_begin(&r, n);
    while (r.state != LEAVE) {
        round_step(&r);
        round_compose(&r);
        present(r.back_buffer);
        rest(10);
    }
    round_end(&r);
}
bool probe_feet(const Level *, const Sprite *, int) { return true; }
bool level_solid_at(const Level *, int, int) { return true; }
