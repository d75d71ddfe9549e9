// loop.cpp -- the one loop of the game
#include "app/loop.h"

#include "display/desktop.h"
#include "display/display.h"
#include "media/picture.h"
#include "media/sound.h"
#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/pace.h"
#include "shell/settings.h"
#include "shell/ticks.h"

static void enter(Loop *loop, ScreenId id);

// Leaves the screen the loop is on with its outcome, and enters the one the flow gives.
static void advance(Loop *loop, int outcome) {
    const ScreenRow &row = flow_screen(loop->on);
    if (loop->moving && loop->frame) loop_show(loop, loop->frame);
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

static void enter(Loop *loop, ScreenId id) {
    loop->on = id;
    flow_screen(id).enter();
    loop->changed = true;
    loop->moving = false;
    // Whatever the entering took (loading a level, say) is not caught up in a burst.
    tick_restart();
    // A screen with nothing to do (no file to fetch, no picture that loads) is left at
    // once, without taking a tick: a key pressed meanwhile is the next screen's.
    if (int outcome = flow_screen(id).done()) advance(loop, outcome);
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
    if (int outcome = row.done()) advance(loop, outcome);
}

void loop_show(Loop *loop, BITMAP *frame) {
    if (loop->on == SCREEN_END) return;
    const ScreenRow &row = flow_screen(loop->on);
    if (row.draws_on_display) {
        if (screen) row.draw(screen);
        desktop_flush();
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

// Off, a picture that moves is drawn on every pass, as fast as the machine allows; on,
// at most once a tick. A picture that stands still is drawn once either way.
static bool every_pass(const Loop *loop) {
    return loop->moving && !settings_number(SETTING_GFX_FRAME_CAP);
}

// A tick as the loop takes it: the commands read once, mute and full screen carried out,
// then the screen's tick. False, with no tick, when the game is asked to end.
static bool read_and_tick(Loop *loop) {
    TickCommands c = commands_read();
    commands_apply(c);
    sound_tend();
    if (ending_requested()) return false;
    loop_tick(loop, c);
    return true;
}

void loop_catch_up(Loop *loop, BITMAP *frame) {
    // Every pending tick is worked off before anything is drawn.
    while (loop->on != SCREEN_END && tick_take()) {
        ScreenId was = loop->on;
        if (!read_and_tick(loop)) return;
        if (loop->on != was) break; // the new screen's ticks start from its entering
    }
    if (loop->on == SCREEN_END || ending_requested()) return;
    desktop_check_window();
    if (loop->changed || every_pass(loop)) loop_show(loop, frame);
}

void loop_pass(Loop *loop, BITMAP *frame) {
    loop_catch_up(loop, frame);
    if (loop->on == SCREEN_END || ending_requested()) return;
    // Uncapped and moving, the loop only lets the other threads in before the next pass.
    if (every_pass(loop))
        hooks.rest(0);
    else
        pace_wait_tick();
}

void loop_run(ScreenId first, ScreenId last) {
    BITMAP *frame = picture_create(LOGICAL_W, LOGICAL_H);
    Loop loop = {};
    loop.frame = frame;
    loop_start(&loop, first, last);
    while (loop.on != SCREEN_END && !ending_requested()) loop_pass(&loop, frame);
    loop_stop(&loop);
    destroy_bitmap(frame);
}

// As fast as the machine allows: a tick on every pass, each frame drawn and made ready
// (enlarged too, when the settings ask for it) but shown at most once a tick of the
// clock, since a screen cannot show more.
enum { FAST_SHOW_EVERY_MS = 1000 / TICKS_PER_SECOND };

long loop_run_fast(ScreenId first, ScreenId last) {
    BITMAP *frame = picture_create(LOGICAL_W, LOGICAL_H);
    Loop loop = {};
    loop_start(&loop, first, last);
    long ticks = 0;
    long long shown_at = hooks.now_ms() - FAST_SHOW_EVERY_MS;
    while (loop.on != SCREEN_END && read_and_tick(&loop)) {
        ticks++;
        if (loop.on == SCREEN_END) break;
        const ScreenRow &row = flow_screen(loop.on);
        if (row.draws_on_display) continue;
        row.draw(frame);
        present_prepare(frame);
        long long now = hooks.now_ms();
        if (now - shown_at >= FAST_SHOW_EVERY_MS) {
            present_show();
            shown_at = now;
            desktop_check_window();
        }
    }
    loop_stop(&loop);
    destroy_bitmap(frame);
    return ticks;
}
