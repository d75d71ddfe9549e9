// loop.cpp -- the one loop of the game
#include "app/loop.h"

#include "display/desktop.h"
#include "display/display.h"
#include "display/picture.h"
#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/pace.h"
#include "shell/settings.h"
#include "shell/ticks.h"

static void enter(Loop *loop, ScreenId id) {
    loop->on = id;
    flow_screen(id).enter();
    loop->changed = true;
    loop->moving = false;
    // Whatever the entering took (loading a level, say) is not caught up in a burst.
    tick_restart();
}

void loop_start(Loop *loop, ScreenId first, ScreenId last) {
    loop->last = last;
    enter(loop, first);
}

void loop_tick(Loop *loop, const TickCommands &c) {
    if (loop->on == SCREEN_END) return;
    const ScreenRow &row = flow_screen(loop->on);
    loop->moving = row.tick(c);
    loop->changed = loop->changed || loop->moving;
    int outcome = row.done();
    if (!outcome) return;
    row.leave();
    if (loop->on == loop->last) {
        loop->on = SCREEN_END;
        return;
    }
    const FlowStep &step = flow_next(loop->on, outcome);
    if (step.on_the_way) step.on_the_way(outcome);
    if (step.to == SCREEN_END)
        loop->on = SCREEN_END;
    else
        enter(loop, step.to);
}

void loop_show(Loop *loop, BITMAP *frame) {
    if (loop->on == SCREEN_END) return;
    const ScreenRow &row = flow_screen(loop->on);
    if (row.draws_on_display) {
        if (screen) row.draw(screen);
    } else {
        row.draw(frame);
        present(frame);
    }
    loop->changed = false;
}

void loop_stop(Loop *loop) {
    if (loop->on == SCREEN_END) return;
    flow_screen(loop->on).leave();
    loop->on = SCREEN_END;
}

void loop_run(ScreenId first, ScreenId last) {
    BITMAP *frame = picture_create(LOGICAL_W, LOGICAL_H);
    // Off, a picture that moves is drawn on every pass, as fast as the machine allows;
    // on, at most once a tick. A picture that stands still is drawn once either way.
    const bool capped = settings_number(SETTING_GFX_FRAME_CAP) != 0;
    Loop loop = {};
    loop_start(&loop, first, last);
    while (loop.on != SCREEN_END && !ending_requested()) {
        // Every pending tick is worked off before anything is drawn.
        while (loop.on != SCREEN_END && tick_take()) {
            TickCommands c = commands_read();
            commands_apply(c);
            if (ending_requested()) break;
            ScreenId was = loop.on;
            loop_tick(&loop, c);
            if (loop.on != was) break; // the new screen's ticks start from its entering
        }
        if (loop.on == SCREEN_END || ending_requested()) break;
        desktop_check_window();
        bool every_pass = !capped && loop.moving;
        if (loop.changed || every_pass) loop_show(&loop, frame);
        // Uncapped and moving, the loop only lets the other threads in before the next pass.
        if (every_pass)
            hooks.rest(0);
        else
            pace_wait_tick();
    }
    loop_stop(&loop);
    destroy_bitmap(frame);
}
