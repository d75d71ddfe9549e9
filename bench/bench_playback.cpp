// bench_playback.cpp -- a recorded 3-minute two-player round played back fast, as
// `pluffet --play FILE --fast` plays it: ticks per second and the multiple of real time,
// the display plain and with Super2xSaI; and the viewer's jump back in it
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/loop.h"
#include "app/lifetime.h"
#include "display/display.h"
#include "game/record.h"
#include "screens/round_screen.h"
#include "shell/ticks.h"

namespace {

enum { ROUND_TICKS = 3 * 60 * TICKS_PER_SECOND }; // three minutes

// Both players busy all round, their keys changing every 20 ticks: walking, jumping,
// blowing nearly always, now and then a laugh; Esc on the last tick. The round goes
// through the hurry-up and the too-late jingle on the way.
TickCommands busy_tick(int t) {
    TickCommands c = {};
    for (int p = 0; p < 2; p++) {
        unsigned r = 2654435761u * unsigned(t / 20 + 1 + 7919 * p);
        unsigned walk = (r >> 8) % 3; // still, left, right
        c.asked[p] = walk == 1 ? ASK_LEFT : walk == 2 ? ASK_RIGHT : 0;
        if ((r >> 12) % 4 == 0) c.asked[p] |= ASK_JUMP;
        if ((r >> 16) % 8 != 0) c.asked[p] |= ASK_BLOW;
        if ((r >> 20) % 16 == 0) c.asked[p] |= ASK_LAUGH;
    }
    if (t == ROUND_TICKS - 1) c.held = c.pressed = COMMAND_LEAVE;
    return c;
}

// The game's media from the run directory, and the round recorded once, to a file in
// a folder of its own that is gone again once it is read (or, when PLUFFET_BENCH_RECORDING
// names a file, to that file, which is kept: tools/time-demo.py plays it with two
// builds). Null when that fails.
const Recording *busy_recording() {
    static Recording rec;
    static bool made = false, good = false;
    if (made) return good ? &rec : nullptr;
    made = true;
    if (chdir(PLUFFET_RUN_DIR) != 0) return nullptr;
    lifetime_load_media();
    char dir[] = "/tmp/pluffet-bench-XXXXXX";
    if (!mkdtemp(dir)) return nullptr;
    const char *keep = getenv("PLUFFET_BENCH_RECORDING");
    const std::string path = keep ? std::string(keep) : std::string(dir) + "/busy.rec";
    round_screen_new_game(2);
    round_screen_record_first(path.c_str());
    Loop loop = {};
    loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
    unsigned stages = 0; // 1 << RoundStage of each stage the round went through
    for (int t = 0; loop.on != SCREEN_END && t < ROUND_TICKS; t++) {
        loop_tick(&loop, busy_tick(t));
        stages |= 1u << round_screen_round()->state.state;
    }
    loop_stop(&loop);
    const unsigned wanted = 1u << ROUND_HURRY_UP | 1u << ROUND_TOO_LATE;
    char why[200];
    good = record_load(path.c_str(), &rec, why, sizeof why);
    if (!good) fprintf(stderr, "%s\n", why);
    if (!keep) remove(path.c_str());
    rmdir(dir);
    good = good && rec.ticks.size() == ROUND_TICKS && (stages & wanted) == wanted;
    return good ? &rec : nullptr;
}

struct DisplayCase {
    const char *name;
    int width, height, flags;
};
const DisplayCase display_cases[] = {
    {"plain 320x200", 320, 200, 0},
    {"2xSaI 640x400", 640, 400, FLAG_2XSAI},
};

// The processor time this thread has used, in seconds.
double thread_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The whole recording played as --fast plays it, on a screen in memory: every tick
// stepped, every frame drawn and made ready, shown at most 60 times a second. The
// rates are per second of the processor time of the one thread that plays, so other
// work on the machine counts little.
void BM_PlaybackFast(benchmark::State &state) {
    const DisplayCase &c = display_cases[state.range(0)];
    state.SetLabel(c.name);
    const Recording *rec = busy_recording();
    if (!rec) return state.SkipWithError("no recording: no run directory or media");
    BITMAP *saved = screen;
    screen = create_bitmap(c.width, c.height);
    display_configure(c.width, c.height, c.flags, c.width, c.height);
    long ticks = 0;
    const double started = thread_seconds();
    for (auto _ : state) {
        round_screen_play(rec, true);
        ticks += loop_run_fast(SCREEN_ROUND, SCREEN_ROUND);
        if (round_screen_playback_report().apart_at) {
            state.SkipWithError("the playback went apart from the recording");
            break;
        }
    }
    const double seconds = thread_seconds() - started;
    round_screen_play(nullptr, false);
    if (seconds > 0) {
        state.counters["ticks_per_s"] = ticks / seconds;
        state.counters["x_real_time"] = ticks / seconds / TICKS_PER_SECOND;
    }
    display_release();
    destroy_bitmap(screen);
    screen = saved;
}
BENCHMARK(BM_PlaybackFast)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The same recording's ticks alone, nothing drawn: what the round's logic and the
// playback's checks cost of the above.
void BM_PlaybackTicksOnly(benchmark::State &state) {
    const Recording *rec = busy_recording();
    if (!rec) return state.SkipWithError("no recording: no run directory or media");
    long ticks = 0;
    const double started = thread_seconds();
    for (auto _ : state) {
        round_screen_play(rec, true);
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        for (; loop.on != SCREEN_END; ticks++) loop_tick(&loop, TickCommands{});
    }
    const double seconds = thread_seconds() - started;
    round_screen_play(nullptr, false);
    if (seconds > 0) {
        state.counters["ticks_per_s"] = ticks / seconds;
        state.counters["x_real_time"] = ticks / seconds / TICKS_PER_SECOND;
    }
}
BENCHMARK(BM_PlaybackTicksOnly)->Unit(benchmark::kMillisecond);

// The viewer's jump back of 10 seconds near the end of the 3-minute round: from the
// state kept last before the target, what the viewer does; and, for reference, from the
// round's first tick, what a viewer without kept states would have to do. The target is
// a tick before a kept state, the longest way from the one before: 299 ticks.
enum {
    JUMP_TICKS = 10 * TICKS_PER_SECOND,
    JUMP_FROM = ROUND_TICKS - 15 * TICKS_PER_SECOND - 1,
};

TickCommands viewer_key(unsigned menu) {
    TickCommands c = {};
    c.menu = menu;
    return c;
}

// A playback stepped on, fast and silent, to about `tick`.
void playback_to(Loop *loop, long tick) {
    while (loop->on != SCREEN_END && round_screen_playback_report().ticks + JUMP_TICKS < tick)
        loop_tick(loop, viewer_key(MENU_RIGHT));
    while (loop->on != SCREEN_END && round_screen_playback_report().ticks < tick)
        loop_tick(loop, TickCommands{});
}

void BM_ViewerJumpBack(benchmark::State &state) {
    const Recording *rec = busy_recording();
    if (!rec) return state.SkipWithError("no recording: no run directory or media");
    round_screen_play(rec, true);
    Loop loop = {};
    loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
    playback_to(&loop, JUMP_FROM);
    TickCommands pause = {};
    pause.pressed = COMMAND_PAUSE; // paused, the jumps alone move it
    loop_tick(&loop, pause);
    for (auto _ : state) {
        loop_tick(&loop, viewer_key(MENU_LEFT));
        state.PauseTiming();
        loop_tick(&loop, viewer_key(MENU_RIGHT));
        state.ResumeTiming();
    }
    if (loop.on == SCREEN_END) state.SkipWithError("the playback ended");
    loop_stop(&loop);
    round_screen_play(nullptr, false);
}
BENCHMARK(BM_ViewerJumpBack)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_ViewerJumpBackFromTheStart(benchmark::State &state) {
    const Recording *rec = busy_recording();
    if (!rec) return state.SkipWithError("no recording: no run directory or media");
    for (auto _ : state) {
        round_screen_play(rec, true);
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        playback_to(&loop, JUMP_FROM - JUMP_TICKS);
        loop_stop(&loop);
    }
    round_screen_play(nullptr, false);
}
BENCHMARK(BM_ViewerJumpBackFromTheStart)->Unit(benchmark::kMicrosecond);

} // namespace
