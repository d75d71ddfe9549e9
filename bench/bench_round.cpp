// bench_round.cpp -- one frame and one logic step of a busy round
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "game/bubbles.h"
#include "game/player.h"
#include "game/round.h"
#include "game/session.h"
#include "shell/globals.h"
#include "app/shell.h"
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
    session_new_game(2);
    session_begin_round(&round, SESSION_FIRST_ROUND);
    round.state = ROUND_PLAY;
    round.play_ticks = 10; // the round banner still shows
    sprite_set_position(players[0].sprite, 60, 191);
    sprite_set_position(players[1].sprite, 200, 191);
    for (int i = 0; i < 2; i++) {
        players[i].delay = 0;
        sprite_set_animation(players[i].sprite, SLOT_WALK);
    }
    for (int i = 0; i < BUBBLES; i++) bubbles_spawn(20 + 11 * i, 40 + 7 * i, 1 + i % 2);
    return &round;
}

static void BM_RoundFrame(benchmark::State &state) {
    Round *round = busy_round();
    if (!round) return state.SkipWithError("no run directory");
    for (auto _ : state) {
        round_compose(round);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RoundFrame);

static void BM_RoundStep(benchmark::State &state) {
    Round *round = busy_round();
    if (!round) return state.SkipWithError("no run directory");
    // Player one jumps without pause, player two walks to the left wall and pushes on.
    key[KEY_UP] = 1;
    key[KEY_A] = 1;
    // Keep all 20 bubbles alive and drifting: their ages stay between 40 and 296.
    auto rejuvenate = [] {
        for (Bubble *b = bubble_list; b; b = b->next) b->age = 40;
    };
    rejuvenate();
    unsigned n = 0;
    for (auto _ : state) {
        round_step(round, commands_read());
        round->play_ticks = 10; // no timed event
        if ((++n & 255) == 0) rejuvenate();
    }
    int live = 0;
    for (Bubble *b = bubble_list; b; b = b->next) live++;
    state.counters["bubbles"] = live; // still 20 at the end
    key[KEY_UP] = 0;
    key[KEY_A] = 0;
}
BENCHMARK(BM_RoundStep);
