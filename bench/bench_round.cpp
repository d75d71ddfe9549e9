// bench_round.cpp -- one frame and one logic step of a busy round
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "app/shell.h"
#include "display/display.h"
#include "display/picture.h"
#include "game/bubbles.h"
#include "game/commands.h"
#include "game/level.h"
#include "game/player.h"
#include "game/round.h"
#include "game/session.h"
#include "shell/globals.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"

enum { BUBBLES = 20 };

// The game's own media from the run directory, built the way the start-up builds it,
// and a round in play with both characters on the floor and 20 bubbles about.
static Round *busy_round() {
    static Round round = {};
    if (round.back_buffer) return &round;
    if (chdir(PLUFFET_RUN_DIR) != 0) return nullptr;
    shell_load_media();
    RoundState &r = round.state;
    session_new_game(&r, 2);
    session_setup_round(&r, SESSION_FIRST_ROUND, round_jingle_waits(nullptr, nullptr));
    round.level = load_level(r.plan.level);
    round.back_buffer = picture_create(LOGICAL_W, LOGICAL_H);
    r.state = ROUND_PLAY;
    r.play_ticks = 10; // the round banner still shows
    const int x[2] = {60, 200};
    for (int i = 0; i < 2; i++) {
        r.players[i].pose.x = x[i];
        r.players[i].pose.y = 191;
        r.players[i].delay = 0;
        pose_set_slot(&r.players[i].pose, SLOT_WALK);
    }
    for (int i = 0; i < BUBBLES; i++) bubbles_spawn(&r, 20 + 11 * i, 40 + 7 * i, 1 + i % 2);
    return &round;
}

static void BM_RoundFrame(benchmark::State &state) {
    Round *round = busy_round();
    if (!round) return state.SkipWithError("no run directory");
    for (auto _ : state) {
        round_draw(&round->state, round->level, round->back_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RoundFrame);

static void BM_RoundStep(benchmark::State &state) {
    Round *round = busy_round();
    if (!round) return state.SkipWithError("no run directory");
    // Player one jumps without pause, player two walks to the left wall and pushes on.
    TickCommands commands = {};
    commands.asked[0] = ASK_JUMP;
    commands.asked[1] = ASK_LEFT;
    RoundEvents events;
    // Keep all 20 bubbles alive and drifting: their ages stay between 40 and 296.
    auto rejuvenate = [round] {
        for (int i = 0; i < round->state.bubble_count; i++) round->state.bubbles[i].age = 40;
    };
    rejuvenate();
    unsigned n = 0;
    for (auto _ : state) {
        round_step(&round->state, round->level, commands, &events);
        round->state.play_ticks = 10; // no timed event
        if ((++n & 255) == 0) rejuvenate();
    }
    state.counters["bubbles"] = round->state.bubble_count; // still 20 at the end
}
BENCHMARK(BM_RoundStep);

static void BM_RoundChecksum(benchmark::State &state) {
    Round *round = busy_round();
    if (!round) return state.SkipWithError("no run directory");
    for (auto _ : state) benchmark::DoNotOptimize(round_checksum(&round->state));
}
BENCHMARK(BM_RoundChecksum);
