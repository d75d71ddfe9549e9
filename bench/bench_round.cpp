// bench_round.cpp -- one frame and one logic step of a busy round
#include <allegro.h>
#include <benchmark/benchmark.h>

#include "display/display.h"
#include "game/commands.h"
#include "game/level.h"
#include "game/player.h"
#include "game/round.h"
#include "shell/globals.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"
#include "support.h"

static void BM_RoundFrame(benchmark::State &state) {
    Round *round = bench_busy_round();
    if (!round) return state.SkipWithError("no run directory");
    for (auto _ : state) {
        round_draw(&round->state, round->level, round->back_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RoundFrame);

static void BM_RoundStep(benchmark::State &state) {
    Round *round = bench_busy_round();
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
    Round *round = bench_busy_round();
    if (!round) return state.SkipWithError("no run directory");
    for (auto _ : state) benchmark::DoNotOptimize(round_checksum(&round->state));
}
BENCHMARK(BM_RoundChecksum);
